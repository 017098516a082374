#pragma once

// Script objects of the plug-in driven through their class records, as a browser drives
// them, over the fake browser. The fixture fails a test that leaves an object or a block of
// browser memory behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FakeBrowser.h"
#include "plugin/Base.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPUtils.h"

namespace scripttest {

inline NPVariant Int(int32_t i) {
    NPVariant v;
    Int32ToNPVariant(i, v);
    return v;
}
inline NPVariant Double(double d) {
    NPVariant v;
    DoubleToNPVariant(d, v);
    return v;
}
// The variant borrows the bytes (as a browser's argument strings do): `s` must outlive it.
inline NPVariant Text(const char* s) {
    NPVariant v;
    StringToNPVariant(s, static_cast<uint32_t>(strlen(s)), v);
    return v;
}
inline NPVariant Text(const std::string& s) {
    NPVariant v;
    StringToNPVariant(s.data(), static_cast<uint32_t>(s.size()), v);
    return v;
}
inline NPVariant Object(NPObject* o) {
    NPVariant v;
    ObjectToNPVariant(o, v);
    return v;
}
inline NPVariant Null() {
    NPVariant v;
    NullToNPVariant(v);
    return v;
}

template <class T>
T& As(NPObject* object) {
    return *static_cast<T*>(static_cast<Base*>(object));
}

class ScriptObjectTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Install(); }
    void TearDown() override {
        for (NPObject* o : made_) NPN_ReleaseObject(o);
        EXPECT_EQ(fake::LiveObjects(), 0) << "every object is released";
        EXPECT_EQ(fake::OpenAllocations(), 0) << "every browser block is freed";
    }

    // A new object of `cls`, released by the fixture.
    NPObject* Make(NPClass& cls) {
        NPObject* o = NPN_CreateObject(&npp_, &cls);
        EXPECT_NE(o, nullptr);
        made_.push_back(o);
        return o;
    }
    // Takes over the object a call returned (its reference is released by the fixture).
    NPObject* Keep(const NPVariant& v) {
        if (v.type != NPVariantType_Object) return nullptr;
        made_.push_back(v.value.objectValue);
        return v.value.objectValue;
    }

    static bool Set(NPObject* o, const char* name, const NPVariant& value) {
        return o->_class->setProperty(o, fake::Name(name), &value);
    }
    static std::string GetText(NPObject* o, const char* name) {
        NPVariant v;
        VoidToNPVariant(v);
        if (!o->_class->getProperty(o, fake::Name(name), &v)) return "<rejected>";
        std::string text = v.type == NPVariantType_String ? "" : "<not a string>";
        NPUtils::VariantToString(&v, text);
        NPN_ReleaseVariantValue(&v);
        return text;
    }
    static int GetInt(NPObject* o, const char* name) {
        NPVariant v;
        VoidToNPVariant(v);
        if (!o->_class->getProperty(o, fake::Name(name), &v) || v.type != NPVariantType_Int32)
            return -999999;
        return v.value.intValue;
    }
    static bool Call(NPObject* o, const char* name, std::vector<NPVariant> args,
                     NPVariant& result) {
        VoidToNPVariant(result);
        return o->_class->invoke(o, fake::Name(name), args.data(),
                                 static_cast<uint32_t>(args.size()), &result);
    }

    NPP_t npp_{};
    std::vector<NPObject*> made_;
};

}  // namespace scripttest
