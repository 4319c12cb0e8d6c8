// Fuzz target: any text a client sends as SQL is rewritten into SQLite's dialect or refused with error
// 12001; any text given as a table name is one name or refused the same way. Nothing else may escape.
#include "FuzzSupport.h"
#include "ZeltDBServer/SqlRewriter.h"
#include "nxprotocol/nxProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(fuzzsupport::Bytes(data, size));
  try {
    RewriteSqlBatch(text);
  } catch (const nx::EProtocolError &e) {
    FUZZ_CHECK(e.ErrorCode() == 12001, e.Message());
  }
  try {
    ParseTableName(text);
  } catch (const nx::EProtocolError &e) {
    FUZZ_CHECK(e.ErrorCode() == 12001, e.Message());
  }
  return 0;
}
