#pragma once

// The small platform layer of the core model: where the program file and the
// application-data folder are, and the injectable clock and sleep that tests
// replace so they never wait for real delays.

#include <QDateTime>
#include <QString>
#include <functional>

namespace pelvaro {

namespace Platform {

// Full path of the running program file (/proc/self/exe). Tests may override it.
QString ProgramFilePath();
void SetProgramFilePathOverride(const QString &path); // empty restores the real one
// Folder of the program file, without trailing separator.
QString ProgramDir();

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
// Created with mode 0700 when missing. Empty when neither can be found.
QString AppDataDir();

// Home directory of the station: AppDataDir + "/" + the program folder's name;
// a program "pelvaro" in a folder named exactly "bin" gives "bin.kiosk".
// Raises "Homedir not detected or dir '%s' does not exist." without a usable
// application-data folder. The answer is kept while XDG_DATA_HOME, HOME and the
// program file stay the same and the application-data folder is there; any of
// these changing (as tests do) works it out anew.
QString HomeDir();

// True when "nohomedir.txt" existed in the current directory when first asked
// (the program asks once at start; the value never changes afterwards).
bool NoHomeDirMode();
void ResetNoHomeDirModeForTests();

// Creates the folder with every missing parent; raises naming the folder and
// the system's reason when it cannot (the log needs it before anything else).
void ForceDirectories(const QString &path);

} // namespace Platform

// Injectable services: the clock and the sleep of the whole process.
namespace Services {
QDateTime Now();
void Sleep(int milliseconds);
void SetClock(std::function<QDateTime()> clock);        // nullptr restores the real clock
void SetSleeper(std::function<void(int)> sleeper);       // nullptr restores real sleeping
} // namespace Services

} // namespace pelvaro
