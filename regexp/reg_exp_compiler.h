// The compiler of regular expressions into the node program of
// reg_exp_program.h. A first pass over the pattern finds the errors and the
// size of the program, a second pass fills a program of exactly that size.
#ifndef ZENDRA_REGEXP_REG_EXP_COMPILER_H_
#define ZENDRA_REGEXP_REG_EXP_COMPILER_H_

#include <string>
#include <string_view>
#include <vector>

namespace zendra {

// Compiles `pattern`, which holds no zero byte, into `program`. On failure
// returns false, leaves `program` empty and sets `error` to the text of the
// first error met, and `error_position`, when given, to where in the
// pattern the compiler stood when it met it (0-based; the pattern's length
// when the error shows only at its end).
bool CompileRegExp(std::string_view pattern, std::vector<unsigned char>& program,
                   std::string& error, size_t* error_position = nullptr);

}  // namespace zendra

#endif  // ZENDRA_REGEXP_REG_EXP_COMPILER_H_
