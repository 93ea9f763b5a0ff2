// The configuration of posting reports into echo areas: the system-wide
// settings and those of one group.
#ifndef ZENDRA_CONFIG_POSTING_SETTINGS_H_
#define ZENDRA_CONFIG_POSTING_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendra {

// Global keywords; none where the configuration says nothing (the tosser's
// configuration or a built-in default then decides).
struct PostingSettings {
  std::optional<std::string> address;      // address: the system's own address
  std::optional<std::string> origin;       // origin: the origin line's text
  std::optional<std::string> echotosslog;  // echotosslog: where posted tags are noted
  std::optional<std::string> postpkt;      // postpkt: post by packet into this directory
                                           // (empty: the tosser's local inbound)
  std::string pktpassword;                 // pktpassword: the packet password
  std::optional<std::string> msgidfile;    // msgidfile: the system's MSGID serial file
};

// Group keywords.
struct GroupPosting {
  static constexpr int32_t kDefaultSplitKilobytes = 16;

  std::vector<std::string> areas;       // post: the area tags, in the order written
  std::optional<std::string> from;      // postfrom
  std::optional<std::string> to;        // postto
  std::optional<std::string> subject;   // postsubject
  int32_t split_kilobytes = kDefaultSplitKilobytes;  // postsplit
};

}  // namespace zendra

#endif  // ZENDRA_CONFIG_POSTING_SETTINGS_H_
