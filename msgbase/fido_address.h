// FidoNet addresses (zone:net/node.point): the value type, its texts and the
// parsing of the address forms found in kludge lines and configurations.
#ifndef ZENDRA_MSGBASE_FIDO_ADDRESS_H_
#define ZENDRA_MSGBASE_FIDO_ADDRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zendra {

// The all-zero value is the empty address; a zone of 0 means "no address".
// Numbers read from text keep their low 16 bits (65535 is stored as -1).
struct FidoAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;

  friend bool operator==(const FidoAddress&, const FidoAddress&) = default;
};

void ClearAddress(FidoAddress& address);

// zone:net/node.point, signed decimal numbers, no domain.
std::string AddrToStr4D(const FidoAddress& address);
// zone:net/node.
std::string AddrToStr3D(const FidoAddress& address);
// AddrToStr3D when the point is 0, else AddrToStr4D.
std::string AddrToStr(const FidoAddress& address);
// Appends AddrToStr(address) to `out` without making a text of its own.
void AppendAddrText(std::string& out, const FidoAddress& address);
// The form used in reports: empty when the zone is 0, else AddrToStr.
std::string AddressText(const FidoAddress& address);

// Reads the address forms "z:n/f.p", "z:n", "n/f.p", "f.p" and ".p" (a
// leading slash and an "@domain" tail are dropped). Parts the form does not
// name keep their values in `address`. False for an empty text (nothing
// changed) and for a part that is not a number: that part becomes 0 and the
// parts after it are left as they were.
bool StrToAddr(FidoAddress& address, std::string_view text);

// -1, 0 or 1, comparing zone, net, node, point as signed numbers.
int CompareAddr(const FidoAddress& a, const FidoAddress& b);

// Reads a word as a decimal number with an optional sign after optional
// blanks (space, tab). An empty word gives 0 and true; a word that is no such
// number, or one outside 32 bits, gives 0 and false. Address parts and date
// fields keep the low 16 bits of the number.
bool ParseWordNumber(std::string_view word, int32_t& number);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_FIDO_ADDRESS_H_
