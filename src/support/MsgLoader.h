#pragma once

#include <string>

#include "support/ResLoader.h"

// Process-wide lookup of the numbered user-visible texts, per language.
// Message n in language index i (1..6) is the entry n + 1000 * i; any other index reads
// the default block (n itself). There is no fall-back between blocks. Main thread only.
class MsgLoaderBase {
public:
    MsgLoaderBase() = default;
    MsgLoaderBase(const MsgLoaderBase&) = delete;
    MsgLoaderBase& operator=(const MsgLoaderBase&) = delete;
    virtual ~MsgLoaderBase() = default;

    // Destroys the process-wide loader; the next Instance() loads the file again.
    static void Release();

    // The text of message `number` in the current language.
    void LoadMessage(int number, std::string& text);
    std::string Message(int number);

    // Set by each operation from its record; stays in force until the next one sets it.
    void SetLanguage(int language) { language_ = language; }
    int Language() const { return language_; }

    static int KeyFor(int number, int language);

protected:
    virtual void DoLoad(int key, std::string& text) = 0;

    static MsgLoaderBase* _instance;

private:
    int language_ = 0;
};

// The loader over the message file "Quorvex.msg" that lies next to the module.
class MsgLoaderFile : public MsgLoaderBase {
public:
    // The process-wide loader, created and loaded on first call. Never null.
    static MsgLoaderBase* Instance();

    // A loader over the file at path (a missing file answers "??? " to everything).
    explicit MsgLoaderFile(const std::string& path);

    // Where Instance() reads the file: next to the module that holds this code.
    static std::string DefaultPath();

protected:
    // The entry's text, or "??? " when it is missing or empty.
    void DoLoad(int key, std::string& text) override;

private:
    ResLoader resources_;
};
