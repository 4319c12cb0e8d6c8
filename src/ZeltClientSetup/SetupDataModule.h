// The set-up's client data module: creates nxBaseDM with the server dialog of the connect loop and binds
// the set-up's data access to it.
#pragma once

class TComponent;
class TnxBaseDM;

// Points every operation of SetupData() at the data module.
void BindSetupData(TnxBaseDM &module);
// Creates nxBaseDM owned by the owner (its create handler runs), installs the server dialog and binds the
// set-up's data access.
TnxBaseDM *CreateSetupDataModule(TComponent *owner);
