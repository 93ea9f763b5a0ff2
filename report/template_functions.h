// The template functions: the operations a template line can call to shape
// variable values (widths, alignment, number formats, sizes in units) or to
// define, extend and remove variables.
//
// A function line names its function first and its target variable second;
// a function whose target does not exist does nothing (except @assign, which
// creates it, and @destroy). No function reports an error: a missing or
// non-numeric number counts as 0.
#ifndef ZENDRA_REPORT_TEMPLATE_FUNCTIONS_H_
#define ZENDRA_REPORT_TEMPLATE_FUNCTIONS_H_

#include "report/template_evaluator.h"

namespace zendra {

// Defines the fifteen functions in their table order: @rightpad,
// @rightpadch, @leftpad, @leftpadch, @assign, @destroy, @addb, @addf, @copy,
// @centerch, @center, @scale, @numformat, @convsize, @length.
void DefineTemplateFunctions(TemplateEvaluator& evaluator);

}  // namespace zendra

#endif  // ZENDRA_REPORT_TEMPLATE_FUNCTIONS_H_
