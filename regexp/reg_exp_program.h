// The compiled form of a regular expression: a byte program of nodes that
// the compiler writes and the matcher walks. Both sides read the layout from
// here only.
//
// Header, kFirstNode bytes:
//   byte 0     kProgramMagic
//   byte 1     flags: kAnchored when the only top-level alternative starts
//              with "^", so that only subject position 0 can match
//   bytes 2-3  number of memo slots, little-endian (see below)
//
// Nodes follow from kFirstNode on. Every node starts with
//   byte 0     opcode (Op)
//   bytes 1-2  distance to the next node, little-endian; 0 when there is
//              none. The next node lies behind the node for Op::kBack and
//              ahead of it for every other opcode.
// and carries an operand by opcode:
//   kExactly            a length byte, then that many characters
//   kAnyOf, kAnyBut     a 32-byte bit set: character c is bit (c & 7) of
//                       byte (c >> 3)
//   kBranch             a 2-byte memo slot; the node of the alternative
//                       follows directly
//   kStar, kPlus        a 2-byte memo slot; the repeated one-character node
//                       (kAny, kExactly of length 1, kAnyOf, kAnyBut) follows
//                       directly
//   kOpen, kClose       the group number byte
//
// A memo slot numbers the nodes where the matcher has to choose
// (alternatives, repeats), so that it can remember at which subject
// positions it has already entered them.
//
// Distances are 16 bits; the compiler refuses programs of kMaxProgram bytes
// or more.
#ifndef ZENDRA_REGEXP_REG_EXP_PROGRAM_H_
#define ZENDRA_REGEXP_REG_EXP_PROGRAM_H_

#include <cstddef>
#include <cstdint>

#include "util/coding.h"

namespace zendra {
namespace reg_exp_program {

inline constexpr unsigned char kProgramMagic = 0234;
inline constexpr unsigned char kAnchored = 1;
inline constexpr size_t kFlagsOffset = 1;
inline constexpr size_t kSlotCountOffset = 2;
inline constexpr size_t kFirstNode = 4;

inline constexpr size_t kMaxProgram = 32767;
// Group numbers run from 1 to kMaxGroups.
inline constexpr int kMaxGroups = 127;

inline constexpr size_t kNodeHeader = 3;
inline constexpr size_t kSlotSize = 2;
inline constexpr size_t kSetSize = 32;

enum class Op : unsigned char {
  kEnd = 0,  // the pattern has matched
  kBol,      // start of the subject
  kEol,      // end of the subject
  kAny,      // any one character
  kAnyOf,    // one character of the set
  kAnyBut,   // one character not in the set
  kBranch,   // an alternative; the chain of kBranch nodes lists them in order
  kBack,     // no-op whose next node lies behind (closes a loop)
  kExactly,  // the characters of the operand
  kNothing,  // matches the empty string
  kStar,     // the operand node 0 or more times, as often as possible
  kPlus,     // the operand node 1 or more times, as often as possible
  kOpen,     // start of a group
  kClose,    // end of a group
};

inline bool HasSlot(Op op) { return op == Op::kBranch || op == Op::kStar || op == Op::kPlus; }

}  // namespace reg_exp_program
}  // namespace zendra

#endif  // ZENDRA_REGEXP_REG_EXP_PROGRAM_H_
