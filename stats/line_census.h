// The lines of a message text counted a block at a time: the scan's walk
// over the text without a branch on every line's end.
//
// Mail is mostly short lines, and a walk that looks for each line's end in
// turn stops once per line at a branch the processor cannot foresee. Here
// every 64 bytes are sorted at once into bit masks (line ends, quote marks,
// the characters that open lines needing more than a count), and the lines
// starting in them, and those among them with a quote mark, are counted from
// the masks. Only lines that open with one of those characters (a kludge
// line, a tearline, an "@" line, an origin line, and the few that look like
// them at a glance) are handed over one by one, and behind an origin line
// the few lines left are looked at for SEEN-BY. The counts are those
// TextFacts::TakeLine gives line by line.
#ifndef ZENDRA_STATS_LINE_CENSUS_H_
#define ZENDRA_STATS_LINE_CENSUS_H_

namespace zendra {

class TextLines;
struct TextFacts;

// Whether this processor can count by blocks (x86-64 with AVX2); where it
// cannot, the scan takes the lines one by one.
bool CanCountLinesByBlocks();

// Adds the lines of `text`, from its start, to `facts`: the counted and the
// quoted lines, and through TextFacts::TakeOpeningLine every line that opens
// with ^A, "-", "@" or " * " (and a few more). Only where
// CanCountLinesByBlocks().
void CountLinesByBlocks(const TextLines& text, TextFacts& facts);

}  // namespace zendra

#endif  // ZENDRA_STATS_LINE_CENSUS_H_
