// Archives built byte by byte or with raw libzip, so that tests and seeds can hold what the project's own
// writer refuses to make (hostile names, lying sizes). Who includes this links libzip.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

#include <zip.h>

namespace testsupport {

// Builds an archive with raw libzip, so that tests can make entries our own writer refuses to make.
struct RawEntry {
  QByteArray name;  // stored as given, without the UTF-8 flag
  QByteArray content;
};

inline QByteArray MakeRawArchive(const QList<RawEntry> &entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(src);
  zip_t *za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  for (const RawEntry &e : entries) {
    zip_source_t *data = zip_source_buffer(za, e.content.constData(), zip_uint64_t(e.content.size()), 0);
    zip_file_add(za, e.name.constData(), data, ZIP_FL_ENC_RAW);
  }
  zip_close(za);
  zip_source_open(src);
  QByteArray bytes;
  char buf[4096];
  zip_int64_t n;
  while ((n = zip_source_read(src, buf, sizeof buf)) > 0) bytes.append(buf, qsizetype(n));
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&error);
  return bytes;
}

inline void PutLe(QByteArray &bytes, qsizetype at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

inline QByteArray Le(uint64_t value, int width) {
  QByteArray bytes(width, '\0');
  PutLe(bytes, 0, value, width);
  return bytes;
}

// An archive of one stored entry whose Zip64 header declares far more data than it holds.
inline QByteArray MakeZip64Declaring(const QByteArray &name, const QByteArray &content, uint64_t declared) {
  const QByteArray extra = Le(1, 2) + Le(16, 2) + Le(declared, 8) + Le(uint64_t(content.size()), 8);
  QByteArray local = Le(0x04034b50, 4) + Le(45, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0x21, 2) + Le(0, 4) +
                     Le(0xFFFFFFFF, 4) + Le(0xFFFFFFFF, 4) + Le(uint64_t(name.size()), 2) +
                     Le(uint64_t(extra.size()), 2) + name + extra + content;
  const QByteArray central = Le(0x02014b50, 4) + Le(45, 2) + Le(45, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) +
                             Le(0x21, 2) + Le(0, 4) + Le(0xFFFFFFFF, 4) + Le(0xFFFFFFFF, 4) +
                             Le(uint64_t(name.size()), 2) + Le(uint64_t(extra.size()), 2) + Le(0, 2) +
                             Le(0, 2) + Le(0, 2) + Le(0, 4) + Le(0, 4) + name + extra;
  const QByteArray end = Le(0x06054b50, 4) + Le(0, 2) + Le(0, 2) + Le(1, 2) + Le(1, 2) +
                         Le(uint64_t(central.size()), 4) + Le(uint64_t(local.size()), 4) + Le(0, 2);
  return local + central + end;
}

}  // namespace testsupport
