// The registry entries of Norvane.CardReader, its interface and its type library, for the
// machine or for the user who registers.
#pragma once

#include <windows.h>

// Registers (true) or unregisters (false); an HRESULT, never an exception. A registration that
// fails part-way puts back what was there before it. Unregistering keeps the rows that the other
// architecture's registration shares (the ProgID, the type library's name) while that is still
// registered, and fails with the registry's status when a row of this one stays.
HRESULT UpdateRegistration(bool doRegister, bool perUser) noexcept;
