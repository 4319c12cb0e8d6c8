// The part of a workstation's update that the benchmarks around ZeltDBServer run against it.
#pragma once

#include <QDir>
#include <QString>
#include <cstdint>

#include "BenchSession.h"
#include "ZeltClientSetup/ClientFiles.h"

namespace benchsupport {

// What a workstation's update asks of the server: connects, compares the empty install folder `folder`
// with the client file table and reads every selected row's archive. The bytes read; throws when a step
// fails, -1 when the comparison cannot run.
inline int64_t ReadClientImage(int port, const QString &folder) {
  TBenchClient client(port);
  QDir().mkpath(folder);
  TnxQuery query;
  query.SetSession(&client.Session);
  TClientUpdateFiles files;
  if (!OpenClientFilesQuery(files, folder + QLatin1Char('/'), query)) return -1;
  int64_t bytes = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    TMemoryStream archive;
    dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
    bytes += archive.Size();
  }
  query.Close();
  client.Session.Close();
  return bytes;
}

}  // namespace benchsupport
