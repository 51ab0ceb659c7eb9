#pragma once

#include <QString>

namespace corvane {

class MessageBox;
class UserDialogs;
class Clipboard;
class SettingsStore;
class Shell;
class EventPump;
class RandomSource;
class ProcessLauncher;
class FreeSpace;
class ResourceStore;
class Session;
class AssistiveTechnology;

// Everything the logic needs from the outside world, in one bundle that the
// program fills with the real services and tests fill with scripted fakes.
struct Platform {
    MessageBox* messageBox = nullptr;
    UserDialogs* dialogs = nullptr;
    Clipboard* clipboard = nullptr;
    SettingsStore* settings = nullptr;
    Shell* shell = nullptr;
    EventPump* pump = nullptr;
    RandomSource* random = nullptr;
    ProcessLauncher* processes = nullptr;
    FreeSpace* freeSpace = nullptr;
    ResourceStore* resources = nullptr;
    Session* session = nullptr;
    AssistiveTechnology* assistiveTechnology = nullptr;
    // The folder that holds the program file, without a trailing separator.
    QString programFolder;
};

} // namespace corvane
