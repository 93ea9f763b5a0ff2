// Fuzzes the data file: the input is read as Zendra.Dat, written back and
// read again, which must give the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "stats/data_file.h"
#include "util/lang_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string in_path = zendra::fuzz::ScratchPath("Zendra.Dat");
  static const std::string out_path = zendra::fuzz::ScratchPath("Written.Dat");
  static const zendra::LangTable* lang = [] {
    zendra::fuzz::DiscardStandardOutput();
    auto* table = new zendra::LangTable;
    table->Add(30058, "Unable to create data file!");
    return table;
  }();
  zendra::fuzz::WriteScratchFile(in_path,
                                 std::string_view(reinterpret_cast<const char*>(data), size));

  // An input that yields no entry ends here, before the write and the comparison.
  zendra::DataEntries entries;
  entries.ReadDataFile(in_path);
  if (entries.empty()) return 0;
  // The lookup changes an entry that was read or appends a new one, so the table written can
  // differ from the input.
  entries.FindOrAppend("r50.sysop").last_number += 1;

  // The output path is shared by all inputs of the process. With the old result gone, a write that
  // fails leaves nothing to read back, and the size check below aborts.
  std::remove(out_path.c_str());
  entries.WriteDataFile(out_path, *lang);
  zendra::DataEntries again;
  again.ReadDataFile(out_path);
  // Equal sizes let the loop index both lists; comparing by position checks the order as well.
  if (again.entries().size() != entries.entries().size()) std::abort();
  for (size_t i = 0; i < again.entries().size(); ++i) {
    if (again.entries()[i].tag != entries.entries()[i].tag ||
        again.entries()[i].last_number != entries.entries()[i].last_number) {
      std::abort();
    }
  }
  return 0;
}
