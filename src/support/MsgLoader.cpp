/*
 * Resolves a message number to text by turning it into a language-specific key and asking the
 * file-backed subclass's resource table. The shared loader is created on first use and rebuilt
 * after Release.
 */
#include "support/MsgLoader.h"

#include "platform/ModulePath.h"

namespace {
const char kMissingText[] = "??? ";
const char kResourceName[] = "Quorvex";
const char kResourceType[] = "msg";
}  // namespace

MsgLoaderBase* MsgLoaderBase::_instance = nullptr;

void MsgLoaderBase::Release() {
    delete _instance;
    _instance = nullptr;
}

int MsgLoaderBase::KeyFor(int number, int language) {
    // Example: message 12 in language 3 becomes key 3012, while language 0 or 7 keeps key 12.
    return language >= 1 && language <= 6 ? number + 1000 * language : number;
}

void MsgLoaderBase::LoadMessage(int number, std::string& text) {
    DoLoad(KeyFor(number, language_), text);
}

std::string MsgLoaderBase::Message(int number) {
    std::string text;
    LoadMessage(number, text);
    return text;
}

MsgLoaderBase* MsgLoaderFile::Instance() {
    if (!_instance) _instance = new MsgLoaderFile(DefaultPath());
    return _instance;
}

MsgLoaderFile::MsgLoaderFile(const std::string& path) { resources_.Load(path); }

std::string MsgLoaderFile::DefaultPath() {
    return Platform::ModuleDirectory() + "/" + kResourceName + "." + kResourceType;
}

void MsgLoaderFile::DoLoad(int key, std::string& text) {
    resources_.Get(key, text);
    // An entry with an empty value cannot be told from a missing one, so both give the marker.
    if (text.empty()) text = kMissingText;
}
