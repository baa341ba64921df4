// Everything the library exports.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/version.h>

#include <ostrand/text/ustring.h>

#include <ostrand/errors/Exception.h>

#include <ostrand/system/Object.h>
#include <ostrand/system/File.h>
#include <ostrand/system/Socket.h>
#include <ostrand/system/CommPort.h>
#include <ostrand/system/Thread.h>
#include <ostrand/system/APC.h>
#include <ostrand/system/Misc.h>
#include <ostrand/system/Library.h>
#include <ostrand/system/BluetoothLEDefs.h>
#include <ostrand/system/BluetoothSmart.h>
#include <ostrand/system/SetupAPI.h>
#include <ostrand/system/COM.h>

#include <ostrand/logging/LogFile.h>
#include <ostrand/logging/LogFileServer.h>

#include <ostrand/math/Matrix.h>
#include <ostrand/math/MathLib.h>
#include <ostrand/time/Locale.h>
#include <ostrand/time/SystemTime.h>
#include <ostrand/config/IniFile.h>
#include <ostrand/config/Registry.h>
#include <ostrand/config/CommandLine.h>
#include <ostrand/config/Display.h>
#include <ostrand/config/Shell.h>
#include <ostrand/localization/LanguageFile.h>
#include <ostrand/localization/PhoenixSingleton.h>
#include <ostrand/localization/Translator.h>
#include <ostrand/localization/ContextHelp.h>
#include <ostrand/config/Font.h>

#include <ostrand/ui/Wnd.h>
#include <ostrand/ui/Dialog.h>
#include <ostrand/ui/CompatibleDC.h>
#include <ostrand/ui/CaptionCtrl.h>
#include <ostrand/ui/TipDlg.h>
