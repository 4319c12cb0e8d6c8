#include "rtl/ApplicationTitle.h"

#include <mutex>

namespace {

std::mutex &TitleMutex() {
  static std::mutex mutex;
  return mutex;
}

QString &Title() {
  static QString title;
  return title;
}

}  // namespace

void PublishApplicationTitle(const QString &title) {
  const std::lock_guard<std::mutex> lock(TitleMutex());
  Title() = title;
}

QString PublishedApplicationTitle() {
  const std::lock_guard<std::mutex> lock(TitleMutex());
  return Title();
}
