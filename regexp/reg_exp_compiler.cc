#include "regexp/reg_exp_compiler.h"

#include <cstring>

#include "regexp/reg_exp_program.h"

namespace zendra {
namespace {

using reg_exp_program::HasSlot;
using reg_exp_program::Op;

// What the compiler knows of a parsed item.
enum ItemFlags : int {
  kWorst = 0,          // nothing known
  kHasWidth = 1,       // never matches the empty string
  kSimple = 2,         // matches exactly one character (kStar and kPlus can repeat it)
  kStartsWithStar = 4  // starts with a "*" or "?" piece
};

bool IsRepeat(char c) { return c == '*' || c == '+' || c == '?'; }
// Characters that end a run of ordinary characters; a backslash does not,
// it only starts an escape.
bool EndsLiteral(char c) {
  return c == '\0' || c == '^' || c == '$' || c == '.' || c == '[' || c == '(' || c == ')' ||
         c == '|' || IsRepeat(c);
}
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Compiler {
 public:
  explicit Compiler(std::string_view pattern) : pattern_(pattern) {}

  bool Compile(std::vector<unsigned char>& program, std::string& error);
  // Where the parse stood when it met the first error (0-based).
  size_t error_position() const { return error_pos_; }

 private:
  // Node positions: kFailed reports an error up the parse; kDummy stands for
  // every node of the sizing pass, which has no program to place them in.
  static constexpr int kFailed = -1;
  static constexpr int kDummy = -2;

  bool RunPass(bool sizing);

  // The grammar, one level per function; each returns its first node.
  int Expression(bool in_group, int& flags);
  int Branch(int& flags);
  int Piece(int& flags);
  int Atom(int& flags);
  int Set();
  int Literal(int& flags);
  // Reads the escape whose backslash has just been passed (a character
  // follows it) and returns the character it stands for.
  unsigned char Escape();

  // Program emission. In the sizing pass these only count bytes.
  int AddNode(Op op);
  void AddByte(unsigned char byte);
  void InsertNode(Op op, int operand);
  void SetTail(int node, int target);
  void SetOperandTail(int node, int target);
  int NextNode(int node) const;
  Op OpAt(int node) const { return static_cast<Op>(program_[node]); }

  int Fail(const char* text) {
    if (error_ == nullptr) {
      error_ = text;
      error_pos_ = pos_;
    }
    return kFailed;
  }
  char Peek() const { return pos_ < pattern_.size() ? pattern_[pos_] : '\0'; }

  std::string_view pattern_;
  size_t pos_ = 0;
  bool sizing_ = true;
  unsigned char* program_ = nullptr;  // the filling pass only
  size_t capacity_ = 0;
  size_t size_ = 0;
  int groups_ = 0;
  int slots_ = 0;
  const char* error_ = nullptr;
  size_t error_pos_ = 0;
};

bool Compiler::Compile(std::vector<unsigned char>& program, std::string& error) {
  program.clear();
  if (!RunPass(true)) {
    error = error_;
    return false;
  }
  if (size_ >= reg_exp_program::kMaxProgram) {
    error = "regexp too big";
    return false;
  }
  program.assign(size_, 0);
  program_ = program.data();
  capacity_ = program.size();
  const int sized_slots = slots_;
  if (!RunPass(false) || size_ != capacity_ || slots_ != sized_slots) {
    program.clear();
    error = error_ != nullptr ? error_ : "internal disaster";
    return false;
  }

  program[0] = reg_exp_program::kProgramMagic;
  EncodeLE16(&program[reg_exp_program::kSlotCountOffset], static_cast<uint16_t>(slots_));
  // A single top-level alternative that starts with "^" can match at the
  // start of the subject only.
  const int first = reg_exp_program::kFirstNode;
  const int next = NextNode(first);
  if (next >= 0 && OpAt(next) == Op::kEnd &&
      OpAt(first + reg_exp_program::kNodeHeader + reg_exp_program::kSlotSize) == Op::kBol) {
    program[reg_exp_program::kFlagsOffset] = reg_exp_program::kAnchored;
  }
  return true;
}

bool Compiler::RunPass(bool sizing) {
  sizing_ = sizing;
  pos_ = 0;
  size_ = 0;
  groups_ = 1;
  slots_ = 0;
  for (size_t i = 0; i < reg_exp_program::kFirstNode; ++i) AddByte(0);
  int flags = 0;
  return Expression(false, flags) != kFailed;
}

// One or more branches separated by "|", in a group or at the top level.
int Compiler::Expression(bool in_group, int& flags) {
  flags = kHasWidth;  // until a branch proves otherwise
  int group = 0;
  int first = kFailed;
  if (in_group) {
    if (groups_ > reg_exp_program::kMaxGroups) return Fail("too many ()");
    group = groups_++;
    first = AddNode(Op::kOpen);
    AddByte(static_cast<unsigned char>(group));
  }

  int branch_flags = 0;
  int branch = Branch(branch_flags);
  if (branch == kFailed) return kFailed;
  if (first != kFailed) {
    SetTail(first, branch);  // kOpen -> first branch
  } else {
    first = branch;
  }
  if (!(branch_flags & kHasWidth)) flags &= ~kHasWidth;
  flags |= branch_flags & kStartsWithStar;
  while (Peek() == '|') {
    ++pos_;
    branch = Branch(branch_flags);
    if (branch == kFailed) return kFailed;
    SetTail(first, branch);  // kBranch -> kBranch
    if (!(branch_flags & kHasWidth)) flags &= ~kHasWidth;
    flags |= branch_flags & kStartsWithStar;
  }

  // Every branch ends in the closing node.
  int ender = AddNode(in_group ? Op::kClose : Op::kEnd);
  if (in_group) AddByte(static_cast<unsigned char>(group));
  SetTail(first, ender);
  for (int node = first; node >= 0; node = NextNode(node)) SetOperandTail(node, ender);

  if (in_group) {
    if (Peek() != ')') return Fail("unmatched ()");
    ++pos_;
  } else if (Peek() != '\0') {
    return Fail(Peek() == ')' ? "unmatched ()" : "junk on end");
  }
  return first;
}

// One alternative: a concatenation of pieces, possibly none.
int Compiler::Branch(int& flags) {
  flags = kWorst;
  int first = AddNode(Op::kBranch);
  int chain = kFailed;
  bool empty = true;
  while (Peek() != '\0' && Peek() != '|' && Peek() != ')') {
    int piece_flags = 0;
    int latest = Piece(piece_flags);
    if (latest == kFailed) return kFailed;
    flags |= piece_flags & kHasWidth;
    if (empty) {
      flags |= piece_flags & kStartsWithStar;
    } else {
      SetTail(chain, latest);
    }
    chain = latest;
    empty = false;
  }
  if (empty) AddNode(Op::kNothing);
  return first;
}

// An atom with an optional "*", "+" or "?".
int Compiler::Piece(int& flags) {
  int atom_flags = 0;
  int atom = Atom(atom_flags);
  if (atom == kFailed) return kFailed;
  const char op = Peek();
  if (!IsRepeat(op)) {
    flags = atom_flags;
    return atom;
  }
  if (!(atom_flags & kHasWidth) && op != '?') return Fail("*+ operand could be empty");
  flags = op != '+' ? (kWorst | kStartsWithStar) : (kWorst | kHasWidth);

  if (op == '*' && (atom_flags & kSimple)) {
    InsertNode(Op::kStar, atom);
  } else if (op == '*') {
    // x* as (x&|), where & loops back to the alternative.
    InsertNode(Op::kBranch, atom);
    SetOperandTail(atom, AddNode(Op::kBack));
    SetOperandTail(atom, atom);
    SetTail(atom, AddNode(Op::kBranch));
    SetTail(atom, AddNode(Op::kNothing));
  } else if (op == '+' && (atom_flags & kSimple)) {
    InsertNode(Op::kPlus, atom);
  } else if (op == '+') {
    // x+ as x(&|), where & loops back to x.
    int next = AddNode(Op::kBranch);
    SetTail(atom, next);
    SetTail(AddNode(Op::kBack), atom);
    SetTail(next, AddNode(Op::kBranch));
    SetTail(atom, AddNode(Op::kNothing));
  } else {
    // x? as (x|).
    InsertNode(Op::kBranch, atom);
    SetTail(atom, AddNode(Op::kBranch));
    int next = AddNode(Op::kNothing);
    SetTail(atom, next);
    SetOperandTail(atom, next);
  }
  ++pos_;
  if (IsRepeat(Peek())) return Fail("nested *?+");
  return atom;
}

int Compiler::Atom(int& flags) {
  flags = kWorst;
  const char c = Peek();
  switch (c) {
    case '^':
      ++pos_;
      return AddNode(Op::kBol);
    case '$':
      ++pos_;
      return AddNode(Op::kEol);
    case '.':
      ++pos_;
      flags |= kHasWidth | kSimple;
      return AddNode(Op::kAny);
    case '[':
      ++pos_;
      flags |= kHasWidth | kSimple;
      return Set();
    case '(': {
      ++pos_;
      int group_flags = 0;
      int group = Expression(true, group_flags);
      if (group == kFailed) return kFailed;
      flags |= group_flags & (kHasWidth | kStartsWithStar);
      return group;
    }
    case '\0':
    case '|':
    case ')':
      return Fail("internal urp");  // Branch stops before these
    case '?':
    case '+':
    case '*':
      return Fail("?+* follows nothing");
    default:
      return Literal(flags);
  }
}

// A set after its "[".
int Compiler::Set() {
  Op op = Op::kAnyOf;
  if (Peek() == '^') {
    op = Op::kAnyBut;
    ++pos_;
  }
  unsigned char members[reg_exp_program::kSetSize] = {};
  auto add = [&members](int c) { members[c >> 3] |= static_cast<unsigned char>(1 << (c & 7)); };
  // The member written last, where a range starts.
  int last = -1;
  if (Peek() == ']' || Peek() == '-') {
    last = static_cast<unsigned char>(pattern_[pos_++]);
    add(last);
  }
  while (Peek() != '\0' && Peek() != ']') {
    const bool range = Peek() == '-';
    if (range) {
      ++pos_;
      if (Peek() == ']' || Peek() == '\0') {
        last = '-';
        add(last);
        continue;
      }
    }
    int member;
    if (Peek() == '\\') {
      if (pos_ + 1 >= pattern_.size()) return Fail("trailing \\");
      ++pos_;
      member = Escape();
    } else {
      member = static_cast<unsigned char>(pattern_[pos_++]);
    }
    if (range) {
      if (last > member) return Fail("invalid [] range");
      for (int c = last; c <= member; ++c) add(c);
    } else {
      add(member);
    }
    last = member;
  }
  if (Peek() != ']') return Fail("unmatched []");
  ++pos_;
  int node = AddNode(op);
  for (unsigned char byte : members) AddByte(byte);
  return node;
}

// A run of ordinary and escaped characters. When a repeat follows a run of
// several, the run stops before its last character, which the repeat takes.
int Compiler::Literal(int& flags) {
  unsigned char chars[256];
  int count = 0;
  size_t last_start = pos_;
  while (!EndsLiteral(Peek())) {
    const size_t start = pos_;
    if (Peek() == '\\') {
      if (pos_ + 1 >= pattern_.size()) {
        if (count == 0) return Fail("trailing \\");
        break;  // the next atom reports it
      }
      ++pos_;
      chars[count] = Escape();
    } else {
      chars[count] = static_cast<unsigned char>(pattern_[pos_++]);
    }
    last_start = start;
    if (++count == 255) break;
  }
  if (count == 0) return Fail("internal disaster");
  if (count > 1 && IsRepeat(Peek())) {
    --count;
    pos_ = last_start;
  }
  flags |= kHasWidth;
  if (count == 1) flags |= kSimple;
  int node = AddNode(Op::kExactly);
  AddByte(static_cast<unsigned char>(count));
  for (int i = 0; i < count; ++i) AddByte(chars[i]);
  return node;
}

unsigned char Compiler::Escape() {
  const char c = pattern_[pos_++];
  switch (c) {
    case 'n':
      return 10;
    case 't':
      return 9;
    case 'f':
      return 12;
    case 'b':
      return 8;
    case 'r':
      return 13;
    case 'a':
      return 7;
    case 'v':
      return 11;
    case 'x': {
      int value = HexValue(Peek());
      if (value < 0) return 'x';
      ++pos_;
      if (HexValue(Peek()) >= 0) value = value * 16 + HexValue(pattern_[pos_++]);
      return static_cast<unsigned char>(value);
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    // Up to three octal digits; a value above 0377 keeps its low eight bits.
    int value = c - '0';
    for (int digits = 1; digits < 3 && Peek() >= '0' && Peek() <= '7'; ++digits) {
      value = value * 8 + (pattern_[pos_++] - '0');
    }
    return static_cast<unsigned char>(value);
  }
  return static_cast<unsigned char>(c);
}

int Compiler::AddNode(Op op) {
  const size_t length =
      reg_exp_program::kNodeHeader + (HasSlot(op) ? reg_exp_program::kSlotSize : 0);
  const int slot = HasSlot(op) ? slots_++ : 0;
  const int node = static_cast<int>(size_);
  if (sizing_) {
    size_ += length;
    return kDummy;
  }
  AddByte(static_cast<unsigned char>(op));
  AddByte(0);
  AddByte(0);
  if (HasSlot(op)) {
    AddByte(static_cast<unsigned char>(slot & 0xFF));
    AddByte(static_cast<unsigned char>(slot >> 8));
  }
  return node;
}

void Compiler::AddByte(unsigned char byte) {
  if (!sizing_ && size_ < capacity_) program_[size_] = byte;
  ++size_;
}

// Places a node in front of the node at `operand`, moving that node (and
// everything emitted after it) back.
void Compiler::InsertNode(Op op, int operand) {
  const size_t length = reg_exp_program::kNodeHeader + reg_exp_program::kSlotSize;
  const int slot = slots_++;
  if (sizing_ || operand < 0 || size_ + length > capacity_) {
    size_ += length;
    return;
  }
  std::memmove(program_ + operand + length, program_ + operand, size_ - operand);
  unsigned char* node = program_ + operand;
  node[0] = static_cast<unsigned char>(op);
  EncodeLE16(node + 1, 0);
  EncodeLE16(node + reg_exp_program::kNodeHeader, static_cast<uint16_t>(slot));
  size_ += length;
}

// Points the last node of the chain that starts at `node` to `target`.
void Compiler::SetTail(int node, int target) {
  if (sizing_ || node < 0 || target < 0) return;
  int last = node;
  for (int next = NextNode(last); next >= 0; next = NextNode(last)) last = next;
  const int distance = OpAt(last) == Op::kBack ? last - target : target - last;
  EncodeLE16(program_ + last + 1, static_cast<uint16_t>(distance));
}

// SetTail on the alternative of a kBranch node; nothing for other nodes.
void Compiler::SetOperandTail(int node, int target) {
  if (sizing_ || node < 0 || OpAt(node) != Op::kBranch) return;
  SetTail(node + static_cast<int>(reg_exp_program::kNodeHeader + reg_exp_program::kSlotSize),
          target);
}

int Compiler::NextNode(int node) const {
  if (sizing_ || node < 0) return kFailed;
  const int distance = DecodeLE16(program_ + node + 1);
  if (distance == 0) return kFailed;
  return OpAt(node) == Op::kBack ? node - distance : node + distance;
}

}  // namespace

bool CompileRegExp(std::string_view pattern, std::vector<unsigned char>& program,
                   std::string& error, size_t* error_position) {
  Compiler compiler(pattern);
  const bool compiled = compiler.Compile(program, error);
  if (!compiled && error_position != nullptr) *error_position = compiler.error_position();
  return compiled;
}

}  // namespace zendra
