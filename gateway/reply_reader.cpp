// Placeholder until reply reading lands.
#include "reply_reader.h"

namespace tarvexo {

std::string ReadReply(Connection& connection, const ReplyContext&, ReplyMemory&) {
  connection.Close();
  return {};
}

}  // namespace tarvexo
