#pragma once

#include <string>

// The developer's log file: Documents/KxAppLogs/app.log, one line per entry
// ("<yy/dd/MM HH:mm:ss.SSS>:\t<text>\n"), each entry echoed to the system
// log first. A new file starts with "KxLogging started\n". Thread-safe.
class KxLogSystem {
public:
    static void LogToFile(const std::string& text);
    static void LogToFileWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The folder of the log file.
    static std::string logStorePath();
    // Closes the file; the next entry opens it again.
    static void cleanup();
};
