/*
 * Drives a Base subclass only through its NPClass callbacks, as a browser would. Sample binds
 * fields through the property mapper, and getters, setters and methods through tables. The tests
 * check that names match without regard to case, that the first binding wins, and that the mapper
 * outranks a getter. They also check conversions for integer and string properties and false
 * answers for unbound names and unsupported operations. A fake browser is installed before each
 * object is made, and tear-down checks that the last release deletes it and frees every
 * allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "FakeBrowser.h"
#include "plugin/Base.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPUtils.h"

namespace {

// A script object with every kind of binding, driven through its class record as a
// browser drives it.
class Sample : public Base {
public:
    explicit Sample(NPP npp) : Base(npp) {
        Properties().AddString("text", &text);
        Properties().AddInt("number", &number);
        // "TEXT" matches "text" without regard to case, so this binding is dropped and shadow is
        // never written.
        Properties().AddString("TEXT", &shadow);       // a second binding of a name is ignored
        // Same name as the mapper's "text"; reads still come from the mapper, as the string test
        // shows.
        AddPropertyGet("text", &Sample::GetShadowed);  // the mapper's binding wins
        AddPropertyGet("readOnly", &Sample::GetReadOnly);
        AddPropertySet("writeOnly", &Sample::SetWriteOnly);
        AddMethod("echoCount", &Sample::EchoCount);
        // Also the same name as echoCount; if this binding won, invoke would return false.
        AddMethod("ECHOCOUNT", &Sample::Reject);  // first binding wins
    }

    std::string text;
    std::string shadow = "shadow";
    int number = 0;
    int writes = 0;

private:
    bool GetShadowed(NPVariant* result) { return NPUtils::StringToVariant("getter", result); }
    bool GetReadOnly(NPVariant* result) {
        Int32ToNPVariant(11, *result);
        return true;
    }
    bool SetWriteOnly(const NPVariant*) {
        ++writes;
        return true;
    }
    bool EchoCount(const NPVariant*, uint32_t count, NPVariant* result) {
        Int32ToNPVariant(static_cast<int32_t>(count), *result);
        return true;
    }
    bool Reject(const NPVariant*, uint32_t, NPVariant*) { return false; }
};

// The allocator the class record calls from NPN_CreateObject; the reference that call returns is
// released in TearDown.
NPObject* AllocateSample(NPP npp, NPClass*) { return new Sample(npp); }

// The class record every test calls through; its callbacks receive object_ and reach the Sample
// inside it.
NPClass sampleClass = MakeNPClass(&AllocateSample);

class BaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Install();
        object_ = NPN_CreateObject(&npp_, &sampleClass);
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        NPN_ReleaseObject(object_);
        EXPECT_EQ(fake::LiveObjects(), 0) << "the last release deletes the object";
        EXPECT_EQ(fake::OpenAllocations(), 0);
    }

    // The NPObject pointer is cast back to Base first and then down to Sample, following the
    // inheritance path.
    Sample& sample() { return *static_cast<Sample*>(static_cast<Base*>(object_)); }

    bool Set(const char* name, const NPVariant& value) {
        return sampleClass.setProperty(object_, fake::Name(name), &value);
    }
    bool Get(const char* name, NPVariant& result) {
        // Clearing result first leaves a defined Void value if the get fails.
        VoidToNPVariant(result);
        return sampleClass.getProperty(object_, fake::Name(name), &result);
    }
    std::string GetText(const char* name) {
        NPVariant v;
        // A refused read shows as "<rejected>", a value no property here holds.
        if (!Get(name, v)) return "<rejected>";
        std::string text;
        NPUtils::VariantToString(&v, text);
        // The string from a successful get is released after copying, so the allocation count is
        // zero at TearDown.
        NPN_ReleaseVariantValue(&v);
        return text;
    }

    NPP_t npp_{};
    NPObject* object_ = nullptr;
};

NPVariant IntValue(int32_t i) {
    NPVariant v;
    Int32ToNPVariant(i, v);
    return v;
}
NPVariant DoubleValue(double d) {
    NPVariant v;
    DoubleToNPVariant(d, v);
    return v;
}
NPVariant StringValue(const char* s) {
    NPVariant v;
    StringToNPVariant(s, static_cast<uint32_t>(strlen(s)), v);
    return v;
}
NPVariant BoolValue(bool b) {
    NPVariant v;
    BoolToNPVariant(b, v);
    return v;
}

// Doubles are truncated toward zero: 3.9 gives 3 and -3.9 gives -3. 1e10 is outside the int range
// and NaN has no integer value, so both are refused, as are strings and booleans. A refused set
// stores 0, not the 99 written before it.
TEST_F(BaseTest, IntegerPropertyStoresTruncatedNumbersAndRefusesOthers) {
    const struct {
        const char* what;
        NPVariant value;
        bool accepted;
        int stored;
    } cases[] = {
        {"int32", IntValue(-12), true, -12},          {"3.9", DoubleValue(3.9), true, 3},
        {"-3.9", DoubleValue(-3.9), true, -3},        {"string \"5\"", StringValue("5"), false, 0},
        {"bool", BoolValue(true), false, 0},          {"1e10", DoubleValue(1e10), false, 0},
        {"NaN", DoubleValue(std::nan("")), false, 0},
    };
    for (const auto& c : cases) {
        sample().number = 99;
        EXPECT_EQ(Set("number", c.value), c.accepted) << c.what;
        EXPECT_EQ(sample().number, c.stored) << c.what;
        NPVariant read;
        // Reading back under another spelling shows that the mapper ignores case and always
        // answers with an Int32.
        ASSERT_TRUE(Get("NUMBER", read));
        EXPECT_EQ(read.type, NPVariantType_Int32);
        EXPECT_EQ(read.value.intValue, c.stored);
    }
}

TEST_F(BaseTest, StringPropertyTakesStringsAndEmptiesOnOtherValues) {
    EXPECT_TRUE(Set("Text", StringValue("\xC5\xBDiga")));
    EXPECT_EQ(sample().text, "\xC5\xBDiga");
    EXPECT_EQ(GetText("text"), "\xC5\xBDiga") << "the mapper's binding wins over the getter";
    EXPECT_EQ(sample().shadow, "shadow") << "the second binding of TEXT was ignored";

    // A non-string value is accepted but empties the string.
    EXPECT_TRUE(Set("text", IntValue(5)));
    EXPECT_EQ(sample().text, "");
    NPVariant empty;
    ASSERT_TRUE(Get("text", empty));
    EXPECT_EQ(empty.type, NPVariantType_String);
    // An empty string still comes back as a String variant of length zero, which must be released
    // like any other.
    EXPECT_EQ(empty.value.stringValue.UTF8Length, 0u);
    NPN_ReleaseVariantValue(&empty);
}

TEST_F(BaseTest, GetterAndSetterTablesBindOneDirectionEach) {
    NPVariant v;
    // The lower-case name reaches the getter bound as readOnly.
    ASSERT_TRUE(Get("readonly", v));
    EXPECT_EQ(v.value.intValue, 11);
    EXPECT_FALSE(Set("readOnly", IntValue(1))) << "no setter";
    EXPECT_TRUE(Set("WRITEONLY", IntValue(1)));
    EXPECT_EQ(sample().writes, 1);
    EXPECT_FALSE(Get("writeOnly", v)) << "no getter";
    // hasProperty is true for names bound by the mapper or in either direction.
    for (const char* name : {"readOnly", "writeonly", "TEXT", "number"})
        EXPECT_TRUE(sampleClass.hasProperty(object_, fake::Name(name))) << name;
}

TEST_F(BaseTest, MethodsMatchWithoutRegardToCase) {
    // Two arguments are passed, so each spelling must reach EchoCount and return 2; reaching
    // Reject would make invoke fail.
    const NPVariant args[] = {IntValue(1), IntValue(2)};
    for (const char* name : {"echoCount", "ECHOCOUNT", "echocount"}) {
        EXPECT_TRUE(sampleClass.hasMethod(object_, fake::Name(name))) << name;
        NPVariant result;
        VoidToNPVariant(result);
        ASSERT_TRUE(sampleClass.invoke(object_, fake::Name(name), args, 2, &result)) << name;
        EXPECT_EQ(result.value.intValue, 2);
    }
}

TEST_F(BaseTest, UnboundNamesAndUnsupportedOperationsAnswerFalse) {
    NPVariant result;
    VoidToNPVariant(result);
    // An unknown name, an empty name and a numeric identifier; none is bound, so every operation
    // answers false.
    const NPIdentifier names[] = {fake::Name("missing"), fake::Name(""), fake::Number(0)};
    for (NPIdentifier name : names) {
        EXPECT_FALSE(sampleClass.hasMethod(object_, name));
        EXPECT_FALSE(sampleClass.invoke(object_, name, nullptr, 0, &result));
        EXPECT_FALSE(sampleClass.hasProperty(object_, name));
        EXPECT_FALSE(sampleClass.getProperty(object_, name, &result));
        const NPVariant value = IntValue(1);
        EXPECT_FALSE(sampleClass.setProperty(object_, name, &value));
        EXPECT_FALSE(sampleClass.removeProperty(object_, name));
    }
    EXPECT_FALSE(sampleClass.invokeDefault(object_, nullptr, 0, &result));
    EXPECT_FALSE(Base::_Construct(object_, nullptr, 0, &result));
    NPIdentifier* ids = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(Base::_Enumerate(object_, &ids, &count));
    // No failing call wrote into result.
    EXPECT_EQ(result.type, NPVariantType_Void);
}

}  // namespace
