// The hook through which a secured transport takes over the framing of a connection after its routing
// login ("SecuredUserUQ" with the method's name as password).
#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "nxProtocol.h"

class TTransportWrapper {
 public:
  virtual ~TTransportWrapper() = default;
  // One frame as it arrived. The wrapper appends the protocol messages it carried to `inner` and any frame
  // it answers on its own (a key exchange, say) to `direct`. False drops the connection.
  virtual bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) = 0;
  // A reply or push of the server, as it goes onto the connection.
  virtual nx::TFrame Wrap(const nx::TFrame &inner) = 0;
};

using TTransportWrapperFactory = std::function<std::unique_ptr<TTransportWrapper>()>;
