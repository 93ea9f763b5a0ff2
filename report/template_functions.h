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

#include <string>
#include <string_view>

#include "report/template_evaluator.h"

namespace zendra {

// Defines the fifteen functions in their table order: @rightpad,
// @rightpadch, @leftpad, @leftpadch, @assign, @destroy, @addb, @addf, @copy,
// @centerch, @center, @scale, @numformat, @convsize, @length.
void DefineTemplateFunctions(TemplateEvaluator& evaluator);

// Defines the functions for markup reports, defined by the report after its
// variables: @htmlescape NAME, which replaces the target's expanded value
// by HtmlEscape of it. Like @numformat it reads the target's own value, so a
// list section escapes a copy: @assign @zname @username, @htmlescape @zname.
void DefineMarkupFunctions(TemplateEvaluator& evaluator);

// The text with "&", "<", ">", '"' written as the HTML character references
// &amp; &lt; &gt; &quot;, and "@" as &#64; (EscapeHtml). Never cut: a
// reference counts as one character of a template text.
std::string HtmlEscape(std::string_view text);

}  // namespace zendra

#endif  // ZENDRA_REPORT_TEMPLATE_FUNCTIONS_H_
