// Fuzz target: the client's choice of secured transport from outside bytes. The input is the flags (first
// byte: bit 0 takes the server's order, bit 1 reads the body as the key answer), the client's preference
// list as UTF-8 up to the next zero byte (empty: the built-in one), then the body of the selector's reply.
// The list items found lie inside the text, every transport handed out is one the server offered and the
// client enabled, and the order is the client's or, when asked, the server's.
#include "FuzzSupport.h"
#include "connection/uqSecuredTransportManager.h"
#include "connection/uqTransportSelector.h"

namespace {

// The names of a list text as the scanner finds them, each checked to lie inside the text.
QStringList ListNames(const QString &text) {
  QStringList names;
  const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
  int pos = 0, start = 0, length = 0;
  while (NextListItem(chars, pos, start, length)) {
    FUZZ_CHECK(start >= 0 && length >= 2 && start + length <= text.size() && pos == start + length,
               QStringLiteral("item %1+%2 of %3").arg(start).arg(length).arg(text.size()));
    FUZZ_CHECK(chars[start] == u'+' && chars[start + length - 1] == u';', QString());
    names << text.mid(start + 1, length - 2);
  }
  FUZZ_CHECK(pos <= text.size(), QString());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TuqTransportSelector *selector = new TuqTransportSelector();
  if (size == 0) return 0;
  const QByteArray input = fuzzsupport::Bytes(data + 1, size - 1);
  const bool useServerOrder = data[0] & 1;
  const uint32_t messageId = (data[0] & 2) ? uqwrap::KeyAnswerId : uqwrap::KeyQuestionId;
  qsizetype end = input.indexOf('\0');
  if (end < 0) end = input.size();
  const QString clientList = end == 0 ? kSecuredTransportPreference : QString::fromUtf8(input.left(end));
  const QByteArray body = input.mid(end + 1);

  QString serverText = QStringLiteral("(unchanged)");
  TuqTransportSelector::ApplyReply(selector->Obfuscator(), messageId, 0, body, serverText);
  if (serverText == QLatin1String("(unchanged)")) serverText.clear();

  TuqSecuredTransportManager manager;
  manager.Parse(clientList);
  const QStringList clientNames = ListNames(clientList);
  const QStringList serverNames = ListNames(serverText);
  FUZZ_CHECK(manager.Descriptors().size() == static_cast<size_t>(clientNames.size()), QString());
  manager.ApplyServerList(serverText, useServerOrder);

  const auto &descriptors = manager.Descriptors();
  for (size_t i = 0; i < descriptors.size(); ++i) {
    const TuqSecuredTransportDescriptor &d = descriptors[i];
    FUZZ_CHECK(d.Name == clientNames[static_cast<qsizetype>(i)] && d.Index == static_cast<int32_t>(i),
               d.Name);
    FUZZ_CHECK(d.Enabled == (d.ServerRank >= 0), d.Name);
    FUZZ_CHECK(d.ServerRank < 0 || (d.ServerRank < serverNames.size() && serverNames[d.ServerRank] == d.Name),
               d.Name);
  }
  // What is handed out: enabled transports only, in the order asked for, and then nothing.
  QList<int> order;
  for (size_t step = 0; step <= manager.Order().size(); ++step) {
    const TuqSecuredTransportDescriptor *d = manager.Next();
    if (step == manager.Order().size()) {
      FUZZ_CHECK(d == nullptr, QStringLiteral("more than the order holds"));
      break;
    }
    FUZZ_CHECK(d != nullptr && d->Enabled && serverNames.contains(d->Name), d ? d->Name : QString());
    order << d->Index;
  }
  QList<int> expected;
  if (useServerOrder) {
    for (const QString &name : serverNames)
      for (const TuqSecuredTransportDescriptor &d : descriptors)
        if (d.Name == name) expected << d.Index;
  } else {
    for (const TuqSecuredTransportDescriptor &d : descriptors)
      if (d.Enabled) expected << d.Index;
  }
  FUZZ_CHECK(order == expected, QStringLiteral("order differs"));
  return 0;
}
