// How the newsgroups of a news source become echo tags (the newsprefix
// keyword): a prefix is taken off the newsgroup's name and the rest,
// upper-cased, is the tag ("fido7.su.linux" is SU.LINUX).
//
// Without a newsprefix line the first component is taken off when it is
// "fido7" or "fido" (any case). A newsprefix line names the prefixes
// instead, separated by blanks ("newsprefix fido7. fido.ger."): the first
// one that begins the name (any case) is taken off, and a name that none
// begins keeps all of it; a newsprefix line without a word keeps every name
// whole. A name that would lose all of itself keeps all of it.
#ifndef ZENDRA_CONFIG_NEWS_NAMING_H_
#define ZENDRA_CONFIG_NEWS_NAMING_H_

#include <string>
#include <string_view>
#include <vector>

namespace zendra {

struct NewsNaming {
  bool configured = false;            // a newsprefix line was read
  std::vector<std::string> prefixes;  // its words, in order
};

std::string NewsgroupTag(std::string_view newsgroup, const NewsNaming& naming);

}  // namespace zendra

#endif  // ZENDRA_CONFIG_NEWS_NAMING_H_
