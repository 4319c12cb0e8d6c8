// The hook through which a secured transport takes over the framing of one connection after its routing
// login, on either end: every frame that goes out is wrapped, every frame that comes in is unwrapped. The
// client's transports and ZeltDBServer's connections hold the same wrappers.
#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "nxprotocol/nxProtocol.h"

class TnxFrameWrapper {
 public:
  // The server's checks of a login: given a login message, they return the reply a login of the connection
  // would get, send nothing, open no session and leave the connection as it is.
  using TLoginProcessor = std::function<nx::TFrame(const nx::TFrame &login)>;

  virtual ~TnxFrameWrapper() = default;
  // One frame as it arrived. Appends the protocol messages it carried to `inner` and any frame to send
  // back at once (a key exchange, say) to `direct`. False breaks the connection.
  virtual bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) = 0;
  // A frame of this end (a request or post of the client, a reply or push of the server), as it goes onto
  // the connection.
  virtual nx::TFrame Wrap(const nx::TFrame &inner) = 0;
  // Server: the login checks for a wrapper that verifies an account on its own behalf. The server gives
  // them when the wrapper takes a connection over and takes them back (empty) when the connection ends.
  // A wrapper that verifies nothing ignores them.
  virtual void SetLoginProcessor(TLoginProcessor processor) { (void)processor; }
};

// Makes the wrapper of one new connection of a secured method (the server keeps one per method).
using TnxFrameWrapperFactory = std::function<std::shared_ptr<TnxFrameWrapper>()>;
