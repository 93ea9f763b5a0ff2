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

// Subject positions run from 0 to kMaxText.
constexpr int kPositions = kMaxText + 1;
constexpr int kVisitWordsPerSlot = (kPositions + 63) / 64;

// Pattern and subject end at their first zero byte and after kMaxText
// characters.
std::string_view UsablePart(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), kMaxText));
}

// A pending choice: the node to come back to (the next alternative's
// kBranch, or a kStar or kPlus), the subject position of the choice and, for
// repeats, the largest count still to try.
uint32_t PackChoice(int node, int pos, int count) {
  return static_cast<uint32_t>(node) << 16 | static_cast<uint32_t>(pos) << 8 |
         static_cast<uint32_t>(count);
}

}  // namespace

// The match: a backtracking walk over the program from one subject position.
//
// The walk follows the node chain; at a choice node (alternatives, repeats)
// it takes the first way and keeps the others in `pending_`; when a node
// fails it resumes the latest pending choice. Repeats take as many
// characters as they can first and give them back one at a time.
//
// What the rest of the program answers from a node and a position depends
// on nothing else, and the first success ends the whole match, so a choice
// node entered a second time at the same position can only fail again (the
// compiler refuses "*" and "+" on items that can match the empty string, so
// no loop returns to a node without consuming a character). The walk marks
// each choice node and position in `visited_` when it enters them and fails
// at once on a marked one. Every choice node is then walked at most once
// per position, which keeps patterns such as (A|A)*B, where plain
// backtracking takes exponential time, to a small polynomial amount of work,
// and bounds `pending_` by the number of choice nodes times the positions.
struct RegExp::State {
  enum class Step { kGo, kFail, kMatch };

  RegExp& re;
  const unsigned char* program;
  int program_size;
  int slot_count;
  const unsigned char* subject;
  int length;
  bool exact_case;
  // Set when the program turns out to be damaged; every walk then fails.
  bool broken = false;
  int pending = 0;

  static void Compile(RegExp& re, std::string_view pattern);

  bool MatchAt(int start);
  // Does what node `scan` asks at `pos`, moving both on.
  Step Advance(int& scan, int& pos);
  // Enters the choice node `scan` at `pos` unless it has been entered there.
  bool Enter(int scan, int pos);
  // Tries the repeat node `node` at `pos` with at most `count` repeats.
  Step Repeat(int node, int pos, int count, int& scan, int& to);
  // Resumes the latest pending choice, false when there is none.
  bool Backtrack(int& scan, int& pos);
  // How many times (at most) the one-character node `node` matches from `pos`.
  int CountRepeats(int node, int pos);

  bool Fits(int at, int bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= program_size; }
  Op OpAt(int node) const { return static_cast<Op>(program[node]); }
  int NextNode(int node) const;
  bool InSet(int set, unsigned char c) const { return (program[set + (c >> 3)] >> (c & 7)) & 1; }
  bool Same(unsigned char pattern_char, unsigned char subject_char) const {
    if (exact_case) return pattern_char == subject_char;
    return UpCaseChar(static_cast<char>(pattern_char)) ==
           UpCaseChar(static_cast<char>(subject_char));
  }
  bool Push(int node, int pos, int count);
  Step Break(const char* error) {
    broken = true;
    re.last_error_ = error;
    return Step::kFail;
  }
};

void RegExp::State::Compile(RegExp& re, std::string_view pattern) {
  if (!CompileRegExp(UsablePart(pattern), re.program_, re.last_error_)) return;
  const size_t slots = DecodeLE16(&re.program_[reg_exp_program::kSlotCountOffset]);
  re.visited_.assign(slots * kVisitWordsPerSlot, 0);
  re.pending_.assign(slots * kPositions, 0);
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
  if (visited_.size() != static_cast<size_t>(slots) * kVisitWordsPerSlot ||
      pending_.size() != static_cast<size_t>(slots) * kPositions) {
    last_error_ = "corrupted program";
    return false;
  }
  std::fill(visited_.begin(), visited_.end(), 0);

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
    if (state.MatchAt(start)) {
      match_start_ = start;
      return true;
    }
    if (state.broken) break;
  }
  return false;
}

bool RegExp::State::MatchAt(int start) {
  pending = 0;
  int scan = reg_exp_program::kFirstNode;
  int pos = start;
  for (;;) {
    switch (Advance(scan, pos)) {
      case Step::kGo:
        break;
      case Step::kMatch:
        re.match_end_ = pos;
        return true;
      case Step::kFail:
        if (broken || !Backtrack(scan, pos)) return false;
        break;
    }
  }
}

RegExp::State::Step RegExp::State::Advance(int& scan, int& pos) {
  if (!Fits(scan, kNodeHeader)) return Break("corrupted pointers");
  const int next = NextNode(scan);
  const Op op = OpAt(scan);
  const int operand = scan + kNodeHeader;
  switch (op) {
    case Op::kEnd:
      return Step::kMatch;
    case Op::kBol:
      if (pos != 0) return Step::kFail;
      break;
    case Op::kEol:
      if (pos != length) return Step::kFail;
      break;
    case Op::kAny:
      if (pos >= length) return Step::kFail;
      ++pos;
      break;
    case Op::kAnyOf:
    case Op::kAnyBut:
      if (!Fits(operand, kSetSize)) return Break("memory corruption");
      if (pos >= length || InSet(operand, subject[pos]) != (op == Op::kAnyOf)) {
        return Step::kFail;
      }
      ++pos;
      break;
    case Op::kExactly: {
      if (!Fits(operand, 1) || !Fits(operand + 1, program[operand])) {
        return Break("memory corruption");
      }
      const int count = program[operand];
      if (count > length - pos) return Step::kFail;
      for (int i = 0; i < count; ++i) {
        if (!Same(program[operand + 1 + i], subject[pos + i])) return Step::kFail;
      }
      pos += count;
      break;
    }
    case Op::kNothing:
    case Op::kBack:
    case Op::kOpen:
    case Op::kClose:
      break;
    case Op::kBranch:
      if (!Fits(operand, kSlotSize)) return Break("memory corruption");
      // A single alternative leaves nothing to choose.
      if (next >= 0 && Fits(next, kNodeHeader) && OpAt(next) == Op::kBranch) {
        if (!Enter(scan, pos)) return Step::kFail;
        if (!Push(next, pos, 0)) return Break("internal foulup");
      }
      scan = operand + kSlotSize;
      return Step::kGo;
    case Op::kStar:
    case Op::kPlus: {
      if (!Enter(scan, pos)) return Step::kFail;
      const int count = CountRepeats(operand + kSlotSize, pos);
      if (broken) return Step::kFail;
      return Repeat(scan, pos, count, scan, pos);
    }
    default:
      return Break("memory corruption");
  }
  if (next < 0) return Break("corrupted pointers");
  scan = next;
  return Step::kGo;
}

bool RegExp::State::Enter(int scan, int pos) {
  const int slot =
      Fits(scan, kNodeHeader + kSlotSize) ? DecodeLE16(program + scan + kNodeHeader) : slot_count;
  if (slot >= slot_count) {
    Break("memory corruption");
    return false;
  }
  uint64_t& word = re.visited_[slot * kVisitWordsPerSlot + pos / 64];
  const uint64_t bit = uint64_t{1} << (pos % 64);
  if (word & bit) return false;
  word |= bit;
  return true;
}

RegExp::State::Step RegExp::State::Repeat(int node, int pos, int count, int& scan, int& to) {
  const int next = NextNode(node);
  if (next < 0) return Break("corrupted pointers");
  // With a literal behind the repeat, only counts that leave its first
  // character next in the subject can work.
  int next_char = -1;
  if (Fits(next, kNodeHeader + 2) && OpAt(next) == Op::kExactly &&
      program[next + kNodeHeader] > 0) {
    next_char = program[next + kNodeHeader + 1];
  }
  const int least = OpAt(node) == Op::kPlus ? 1 : 0;
  for (; count >= least; --count) {
    const int at = pos + count;
    if (next_char >= 0 && (at >= length || !Same(next_char, subject[at]))) continue;
    if (count > least && !Push(node, pos, count - 1)) return Break("internal foulup");
    scan = next;
    to = at;
    return Step::kGo;
  }
  return Step::kFail;
}

bool RegExp::State::Backtrack(int& scan, int& pos) {
  while (pending > 0) {
    const uint32_t choice = re.pending_[--pending];
    const int node = static_cast<int>(choice >> 16);
    const int at = static_cast<int>((choice >> 8) & 0xFF);
    const int count = static_cast<int>(choice & 0xFF);
    if (OpAt(node) == Op::kBranch) {
      // The next alternative; the one after it stays pending.
      const int next = NextNode(node);
      if (next >= 0 && Fits(next, kNodeHeader) && OpAt(next) == Op::kBranch && !Push(next, at, 0)) {
        Break("internal foulup");
        return false;
      }
      scan = node + kNodeHeader + kSlotSize;
      pos = at;
      return true;
    }
    if (Repeat(node, at, count, scan, pos) == Step::kGo) return true;
    if (broken) return false;
  }
  return false;
}

bool RegExp::State::Push(int node, int pos, int count) {
  if (pending >= static_cast<int>(re.pending_.size())) return false;
  re.pending_[pending++] = PackChoice(node, pos, count);
  return true;
}

int RegExp::State::CountRepeats(int node, int pos) {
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

}  // namespace zendra
