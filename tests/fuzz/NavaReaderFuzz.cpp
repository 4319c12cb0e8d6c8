// Fuzz target: any bytes given to the NAVA reader and to the icon library's loader must give a result or a
// clear error, never a crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ToolsGui/NavaTools.h"
#include "icons/ZeltIconFactory.h"
#include "rtl/SysUtils.h"

using namespace NavaTools;

namespace {

// Reads every node of the current group with the getter of its tag, then descends into its groups.
void Walk(TNamedValueReader &reader, int depth) {
  TNamedValueGroup *group = reader.Current;
  for (int32_t i = 0; i < group->Count(); ++i) {
    TNamedValue *node = group->Child(i);
    const QString &name = node->Name;
    switch (node->Tag) {
      case nvGroup:
        if (depth < 64 && reader.OpenGroup(i)) {
          Walk(reader, depth + 1);
          reader.CloseGroup();
        }
        break;
      case nvArray: {
        int32_t count = 0;
        std::unique_ptr<TFloat2D[]> points;
        std::unique_ptr<uint8_t[]> bytes;
        std::unique_ptr<QUuid[]> guids;
        reader.GetFloat2DArray(name, count, points);
        reader.GetUInt8Array(name, count, bytes);
        reader.GetGuidArray(name, count, guids);
        GenericTools::TGenericValueList<int32_t> ints;
        reader.GetInt32List(name, ints, true);
        break;
      }
      case nvString:
        reader.GetString(name, QString());
        break;
      case nvAnsiString:
        reader.GetAnsiString(name, QByteArray());
        break;
      case nvDateTime:
        try {
          reader.GetDateTime(name, 0);
        } catch (const Exception &) {
          // digits that are no date raise the conversion error, which is the documented outcome
        }
        break;
      case nvColor:
        try {
          reader.GetColor(name, 0);
        } catch (const Exception &) {
        }
        break;
      case nvBlob: {
        TMemoryStream target;
        reader.GetBlob(name, target);
        break;
      }
      default:
        reader.GetInt64(name, 0);
        reader.GetDouble(name, 0);
        reader.GetGuid(name, QUuid());
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  {
    TBytesStream stream(bytes);
    TNamedValueReader reader(&stream);
    Walk(reader, 0);
  }
  {
    TBytesStream stream(bytes);
    ZeltIconFactory::TZeltIconLibrary library;
    library.LoadFromStream(&stream);
  }
  return 0;
}
