// The one place where the program binds the seams through which its units reach the program's services:
// the unexpected-error report of the units below the tool units, the message box, the busy window (the
// dictionary start-up's, the data module's and the server search's texts, the relay's progress, the wait
// of the window thread for the server's replies), the
// connect loop's server dialog and the set-up's data access. An operation of a seam that is called unbound
// is a programming error and goes to the unexpected-error report (KTTools::CallHook).
#pragma once

// Binds every seam; main calls it once the window layer has started, before anything else runs.
void BindClientSetupServices();
// Takes the bindings back (before the window layer shuts down).
void UnbindClientSetupServices();
