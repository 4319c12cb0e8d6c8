// The exception of the common class library: a message, the thrower's time text and the places it passed.
#pragma once

#include <exception>
#include <string>
#include <vector>

class CEnhancedException : public std::exception {
 public:
  explicit CEnhancedException(std::string message = std::string(), std::string timeText = std::string(),
                              std::vector<std::string> locations = {});
  CEnhancedException(const CEnhancedException &) = default;
  CEnhancedException &operator=(const CEnhancedException &) = default;
  ~CEnhancedException() override = default;

  // The message, or a fixed text when the thrower gave none.
  const char *what() const noexcept override;

  // Appends "'function' in file 'file' (line n)".
  void AddLocation(const std::string &function, const std::string &file, int line);

  const std::string &Message() const { return FMessage; }
  const std::string &TimeText() const { return FTimeText; }
  const std::vector<std::string> &Locations() const { return FLocations; }

 private:
  std::string FMessage;
  std::string FTimeText;
  std::vector<std::string> FLocations;
};
