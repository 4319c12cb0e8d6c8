#include "DataStructures/CEnhancedException.h"

#include <utility>

CEnhancedException::CEnhancedException(std::string message, std::string timeText,
                                       std::vector<std::string> locations)
    : FMessage(std::move(message)), FTimeText(std::move(timeText)), FLocations(std::move(locations)) {}

const char *CEnhancedException::what() const noexcept {
  return FMessage.empty() ? "An error occured but there is no valid error description." : FMessage.c_str();
}

void CEnhancedException::AddLocation(const std::string &function, const std::string &file, int line) {
  FLocations.push_back("'" + function + "' in file '" + file + "' (line " + std::to_string(line) + ")");
}
