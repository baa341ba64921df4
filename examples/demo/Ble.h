// The Bluetooth LE part of the demo: a heart-rate sensor read through CMicrosoftGATT.
#pragma once

#include <ostrand/ostrand.h>

namespace demo
{

class Reporter;

// Opens the device (a device interface path; with the simulated BluetoothAPIs.dll beside the
// executable, the path of its device script), lists its services and characteristics, reads values,
// receives heart-rate notifications for a few seconds and unregisters. Everything received goes into
// the device's log file, whose name prefix is returned.
ostrand::ustring RunBleSession(const ostrand::ustring& device, Reporter& reporter);

} // namespace demo
