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
  // The server's checks of a login for a wrapper that verifies an account on its own behalf: given a
  // login message, they return the reply a login of the connection would get, send nothing, open no
  // session and leave the connection as it is. Given when the wrapper takes the connection over, taken
  // back (empty) when the connection ends.
  virtual void SetLoginProcessor(std::function<nx::TFrame(const nx::TFrame &login)> processor) {
    (void)processor;
  }
};

using TTransportWrapperFactory = std::function<std::unique_ptr<TTransportWrapper>()>;
