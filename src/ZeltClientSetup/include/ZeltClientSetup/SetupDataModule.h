// The set-up's client data module: creates nxBaseDM, and binds the set-up's data access to the process's
// data module.
#pragma once

class TComponent;
class TnxBaseDM;

// Points every operation of SetupData() at nxBaseDM as it is when the operation runs; an operation that
// runs while there is none is reported and fails. The program binds it at start (BindClientSetupServices).
void BindSetupData();
// Creates nxBaseDM owned by the owner (its create handler runs); the connect loop's server dialog is bound
// at the program's start.
TnxBaseDM *CreateSetupDataModule(TComponent *owner);
