#include "regexp/reg_exp.h"

#include <algorithm>

#include "regexp/reg_exp_compiler.h"
#include "regexp/reg_exp_program.h"
#include "util/text.h"

namespace zendra {
namespace {

using reg_exp_program::kNodeHeader;
using reg_exp_program::kSetSize;
using reg_exp_program::kSlotSize;
using reg_exp_program::Op;

// Subject positions run from 0 to kMaxText, one memo bit each.
constexpr int kMemoWordsPerSlot = (kMaxText + 1 + 63) / 64;

// Pattern and subject end at their first zero byte and after kMaxText
// characters.
std::string_view UsablePart(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), kMaxText));
}

}  // namespace

// The match: a backtracking walk over the program from one subject position.
//
// MatchFrom(node, pos) tells whether the program from `node` on matches the
// subject from `pos` on. It calls itself only at choice nodes (alternatives,
// repeats); nothing else of the subject or the program goes into the
// answer, so a choice node that failed from a position is remembered in the
// memo bits and not walked again. That keeps every pattern to a polynomial
// amount of work, where plain backtracking can take exponential time on
// patterns such as (A|A)*B.
//
// The recursion depth is bounded by the sizes: a choice node is re-entered
// within one walk only through a loop, and every turn of a loop consumes a
// character (the compiler refuses "*" and "+" on items that can match the
// empty string), so the depth stays below (subject length + 1) times the
// number of choice nodes.
struct RegExp::State {
  RegExp& re;
  const unsigned char* program;
  int program_size;
  int slot_count;
  const unsigned char* subject;
  int length;
  bool exact_case;
  // Set when the program turns out to be damaged; every walk then fails.
  bool broken = false;

  static void Compile(RegExp& re, std::string_view pattern);

  bool MatchFrom(int node, int pos);
  // How many times (at most) the one-character node at `node` matches from `pos`.
  int Repeat(int node, int pos);

  bool Fits(int at, int bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= program_size; }
  Op OpAt(int node) const { return static_cast<Op>(program[node]); }
  int NextNode(int node) const;
  int SlotOf(int node) const;
  bool InSet(int set, unsigned char c) const { return (program[set + (c >> 3)] >> (c & 7)) & 1; }
  bool Same(unsigned char pattern_char, unsigned char subject_char) const {
    if (exact_case) return pattern_char == subject_char;
    return UpCaseChar(static_cast<char>(pattern_char)) == UpCaseChar(static_cast<char>(subject_char));
  }
  bool HasFailed(int slot, int pos) const {
    return (re.failed_[slot * kMemoWordsPerSlot + pos / 64] >> (pos % 64)) & 1;
  }
  void MarkFailed(int slot, int pos) {
    re.failed_[slot * kMemoWordsPerSlot + pos / 64] |= uint64_t{1} << (pos % 64);
  }
  bool Break(const char* error) {
    broken = true;
    re.last_error_ = error;
    return false;
  }
};

void RegExp::State::Compile(RegExp& re, std::string_view pattern) {
  if (!CompileRegExp(UsablePart(pattern), re.program_, re.last_error_)) return;
  const int slots = DecodeLE16(&re.program_[reg_exp_program::kSlotCountOffset]);
  re.failed_.assign(static_cast<size_t>(slots) * kMemoWordsPerSlot, 0);
}

RegExp::RegExp(const char* pattern) {
  if (pattern == nullptr) {
    last_error_ = "NULL argument";
    return;
  }
  State::Compile(*this, pattern);
}

RegExp::RegExp(std::string_view pattern) { State::Compile(*this, pattern); }

RegExp::~RegExp() = default;

bool RegExp::Match(bool exact_case, std::string_view subject) {
  match_start_ = -1;
  match_end_ = -1;
  if (program_.empty()) return false;
  if (program_.size() < reg_exp_program::kFirstNode ||
      program_[0] != reg_exp_program::kProgramMagic) {
    last_error_ = "corrupted program";
    return false;
  }
  const int slots = DecodeLE16(&program_[reg_exp_program::kSlotCountOffset]);
  if (failed_.size() < static_cast<size_t>(slots) * kMemoWordsPerSlot) {
    last_error_ = "corrupted program";
    return false;
  }
  std::fill(failed_.begin(), failed_.end(), 0);

  subject = UsablePart(subject);
  State state{*this,
              program_.data(),
              static_cast<int>(program_.size()),
              slots,
              reinterpret_cast<const unsigned char*>(subject.data()),
              static_cast<int>(subject.size()),
              exact_case};
  const bool anchored = program_[reg_exp_program::kFlagsOffset] & reg_exp_program::kAnchored;
  const int last_start = anchored ? 0 : state.length;
  for (int start = 0; start <= last_start; ++start) {
    if (state.MatchFrom(reg_exp_program::kFirstNode, start)) {
      match_start_ = start;
      return true;
    }
    if (state.broken) break;
  }
  match_end_ = -1;
  return false;
}

bool RegExp::State::MatchFrom(int scan, int pos) {
  while (scan >= 0 && !broken) {
    if (!Fits(scan, kNodeHeader)) break;
    int next = NextNode(scan);
    const Op op = OpAt(scan);
    const int operand = scan + kNodeHeader;
    switch (op) {
      case Op::kEnd:
        re.match_end_ = pos;
        return true;
      case Op::kBol:
        if (pos != 0) return false;
        break;
      case Op::kEol:
        if (pos != length) return false;
        break;
      case Op::kAny:
        if (pos >= length) return false;
        ++pos;
        break;
      case Op::kAnyOf:
      case Op::kAnyBut:
        if (!Fits(operand, kSetSize)) return Break("memory corruption");
        if (pos >= length || InSet(operand, subject[pos]) != (op == Op::kAnyOf)) return false;
        ++pos;
        break;
      case Op::kExactly: {
        if (!Fits(operand, 1) || !Fits(operand + 1, program[operand])) {
          return Break("memory corruption");
        }
        const int count = program[operand];
        if (count > length - pos) return false;
        for (int i = 0; i < count; ++i) {
          if (!Same(program[operand + 1 + i], subject[pos + i])) return false;
        }
        pos += count;
        break;
      }
      case Op::kNothing:
      case Op::kBack:
      case Op::kOpen:
      case Op::kClose:
        break;
      case Op::kBranch: {
        if (next < 0 || !Fits(next, kNodeHeader) || OpAt(next) != Op::kBranch) {
          next = operand + kSlotSize;  // a single alternative: no choice to make
          break;
        }
        const int slot = SlotOf(scan);
        if (slot < 0) return Break("memory corruption");
        if (HasFailed(slot, pos)) return false;
        for (int alternative = scan;
             alternative >= 0 && Fits(alternative, kNodeHeader) && OpAt(alternative) == Op::kBranch;
             alternative = NextNode(alternative)) {
          if (MatchFrom(alternative + kNodeHeader + kSlotSize, pos)) return true;
          if (broken) return false;
        }
        MarkFailed(slot, pos);
        return false;
      }
      case Op::kStar:
      case Op::kPlus: {
        const int slot = SlotOf(scan);
        if (slot < 0) return Break("memory corruption");
        if (HasFailed(slot, pos)) return false;
        int count = Repeat(operand + kSlotSize, pos);
        if (broken) return false;
        // With a literal behind the repeat, only counts that leave its first
        // character next in the subject can work.
        int next_char = -1;
        if (next >= 0 && Fits(next, kNodeHeader + 2) && OpAt(next) == Op::kExactly &&
            program[next + kNodeHeader] > 0) {
          next_char = program[next + kNodeHeader + 1];
        }
        for (const int least = op == Op::kPlus ? 1 : 0; count >= least; --count) {
          const int at = pos + count;
          if (next_char >= 0 && (at >= length || !Same(next_char, subject[at]))) continue;
          if (MatchFrom(next, at)) return true;
          if (broken) return false;
        }
        MarkFailed(slot, pos);
        return false;
      }
      default:
        return Break("memory corruption");
    }
    scan = next;
  }
  if (!broken) Break("corrupted pointers");
  return false;
}

int RegExp::State::Repeat(int node, int pos) {
  if (!Fits(node, kNodeHeader)) {
    Break("memory corruption");
    return 0;
  }
  const Op op = OpAt(node);
  const int operand = node + kNodeHeader;
  int end = pos;
  switch (op) {
    case Op::kAny:
      end = length;
      break;
    case Op::kExactly:
      if (!Fits(operand, 2)) {
        Break("memory corruption");
        return 0;
      }
      while (end < length && Same(program[operand + 1], subject[end])) ++end;
      break;
    case Op::kAnyOf:
    case Op::kAnyBut:
      if (!Fits(operand, kSetSize)) {
        Break("memory corruption");
        return 0;
      }
      while (end < length && InSet(operand, subject[end]) == (op == Op::kAnyOf)) ++end;
      break;
    default:
      Break("internal foulup");
      return 0;
  }
  return end - pos;
}

int RegExp::State::NextNode(int node) const {
  const int distance = DecodeLE16(program + node + 1);
  if (distance == 0) return -1;
  return OpAt(node) == Op::kBack ? node - distance : node + distance;
}

int RegExp::State::SlotOf(int node) const {
  if (!Fits(node, kNodeHeader + kSlotSize)) return -1;
  const int slot = DecodeLE16(program + node + kNodeHeader);
  return slot < slot_count ? slot : -1;
}

}  // namespace zendra
