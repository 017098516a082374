// The parameter, result and information objects and the records they fill or load.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ScriptObjects.h"
#include "engine/QvexCertInfo.h"
#include "plugin/NPClasses.h"
#include "script/npCertInfo.h"
#include "script/npProp.h"
#include "script/npResult.h"
#include "script/npTSProp.h"

namespace {

using namespace scripttest;
using std::string;

// Reads a fixed-size text field through FieldToString, passing the field's byte size as the limit
// of the conversion.
string F(const char* field, size_t size) {
    string text;
    QvexCertInfo::FieldToString(field, text, size);
    return text;
}
// sizeof gives the array's size only when f is an array member; handed a pointer it would give the
// pointer's size instead.
#define FIELD(f) F(f, sizeof(f))

// A certificate entry with the given subject, a fixed issuer and status, every hash byte set to
// hashByte and error 1; it is value-initialised first, so every field not written here is zero.
_QUORVEX_CERT_INFO Entry(const char* subject, unsigned char hashByte) {
    _QUORVEX_CERT_INFO e{};
    QvexCertInfo::StringToField(subject, e.subject);
    QvexCertInfo::StringToField("Acme CA", e.issuer);
    QvexCertInfo::StringToField("1101", e.status);
    memset(e.certHash, hashByte, sizeof(e.certHash));
    e.error = 1;
    return e;
}

// Adds a helper that builds certificate information objects for the tests that pass them to
// setCertInfo or read them back.
class ScriptRecordsTest : public ScriptObjectTest {
protected:
    // An npCertInfo holding `entry`.
    NPObject* CertInfo(const _QUORVEX_CERT_INFO& entry) {
        // Made through the fixture, so the object is released at teardown even when it is only
        // handed to another object as a call argument.
        NPObject* info = Make(snpCertInfo_NPClass);
        As<npCertInfo>(info).AddCert(&entry);
        return info;
    }
};

// ---- Parameter records ---------------------------------------------------------------

TEST_F(ScriptRecordsTest, PropRecordPointsAtEveryTextOfTheObject) {
    // Each row pairs a script property name with the record member it must reach, through a
    // pointer to member, so one loop checks all nine texts.
    NPObject* prop = Make(snpProp_NPClass);
    const struct {
        const char* property;
        const char* _QUORVEX_PROP::*field;
        string value;
    } texts[] = {
        {"cFileNames", &_QUORVEX_PROP::cXMLFiles, "a.xml;XML:<a/>"},
        {"xmlNodePaths", &_QUORVEX_PROP::cXmlNodePaths, "/doc/part"},
        {"references", &_QUORVEX_PROP::cReferences, "http://example.com/r"},
        {"cURIId", &_QUORVEX_PROP::cURIId, "id1;id2"},
        {"cSigId", &_QUORVEX_PROP::cSigId, "Sig1"},
        {"hmacPassword", &_QUORVEX_PROP::cHmacPassword, "s\xC3\xA9same"},
        {"CAs", &_QUORVEX_PROP::cCAs, "Acme CA;Other CA"},
        {"IdAttributeName", &_QUORVEX_PROP::cIdAttributeName, "ID"},
        {"signatureType", &_QUORVEX_PROP::cSignatureType, "XADES_ESLOG"},
    };

    // The 0x5A fill means any text member OutputToData left untouched would hold a pattern
    // pointer; a fresh object must give empty texts everywhere except cIdAttributeName, which
    // defaults to Id.
    _QUORVEX_PROP fresh;
    memset(&fresh, 0x5A, sizeof(fresh));
    As<npProp>(prop).OutputToData(&fresh);
    for (const auto& t : texts)
        EXPECT_EQ(string(fresh.*t.field), t.field == &_QUORVEX_PROP::cIdAttributeName ? "Id" : "")
            << "unset " << t.property << " is never null";

    // The record members are const char* read through string(), so they stay readable only while
    // the texts they point at do; prop lives until teardown.
    for (const auto& t : texts) ASSERT_TRUE(Set(prop, t.property, Text(t.value)));
    _QUORVEX_PROP record;
    memset(&record, 0x5A, sizeof(record));
    As<npProp>(prop).OutputToData(&record);
    for (const auto& t : texts) EXPECT_EQ(string(record.*t.field), t.value) << t.property;
    // The getter returns the value set, ID, not the default Id seen above.
    EXPECT_EQ(As<npProp>(prop).GetIdAttributeName(), "ID");
}

TEST_F(ScriptRecordsTest, PropRecordCutsTheLanguageAndCopiesBothCertificateSlots) {
    // lang is a 32-bit script value stored in a 16-bit field that keeps the low 16 bits: 70000 -
    // 65536 = 4464, 32768 wraps to -32768, -70000 + 65536 = -4464, while 2 and -1 fit unchanged.
    const struct {
        int32_t lang;
        int16_t recorded;
    } langs[] = {{2, 2}, {70000, 4464}, {32768, -32768}, {-1, -1}, {-70000, -4464}};
    for (const auto& c : langs) {
        NPObject* prop = Make(snpProp_NPClass);
        ASSERT_TRUE(Set(prop, "lang", Int(c.lang)));
        // outputType is a bit set and must pass through with both bits intact.
        ASSERT_TRUE(Set(prop, "outputType", Int(QVEX_OPTION_ENVELOPED | QVEX_OPTION_SIGN_HASH)));
        _QUORVEX_PROP record;
        As<npProp>(prop).OutputToData(&record);
        EXPECT_EQ(record.lang, c.recorded) << c.lang;
        EXPECT_EQ(record.outputType, QVEX_OPTION_ENVELOPED | QVEX_OPTION_SIGN_HASH);
    }

    NPObject* prop = Make(snpProp_NPClass);
    // Receives the setCertInfo results, which these checks do not read.
    NPVariant ignored;
    // setCertInfo takes a slot index and a certificate information object, and the record shows
    // that object's certificate in that slot.
    ASSERT_TRUE(
        Call(prop, "setCertInfo", {Int(0), Object(CertInfo(Entry("Jane", 0x11)))}, ignored));
    ASSERT_TRUE(Call(prop, "setCertInfo", {Int(1), Object(CertInfo(Entry("Joe", 0x22)))}, ignored));
    // The count says how many are in use; both slots travel all the same.
    ASSERT_TRUE(Set(prop, "infoCount", Int(1)));
    _QUORVEX_PROP record;
    // The 0x5A fill makes every compared field prove that OutputToData wrote it.
    memset(&record, 0x5A, sizeof(record));
    As<npProp>(prop).OutputToData(&record);
    EXPECT_EQ(record.certsInfo.count, 1);
    // The list status is 0 although no property was set for it.
    EXPECT_EQ(record.certsInfo.status, 0);
    EXPECT_EQ(FIELD(record.certsInfo.certs[0].subject), "Jane");
    EXPECT_EQ(FIELD(record.certsInfo.certs[1].subject), "Joe");
    // Index 19 is the last hash byte, so the 0x22 fill of slot 1 was copied to its end.
    EXPECT_EQ(record.certsInfo.certs[1].certHash[19], 0x22);
    EXPECT_EQ(FIELD(record.certsInfo.certs[1].status), "1101");
    EXPECT_EQ(record.certsInfo.certs[1].error, 1);
}

TEST_F(ScriptRecordsTest, TimestampRecordTakesItsTextsAndCutLanguage) {
    NPObject* ts = Make(snpTSProp_NPClass);
    // A fresh object must write empty texts and zero numbers over the 0x5A fill.
    _QUORVEX_TS_PROP fresh;
    memset(&fresh, 0x5A, sizeof(fresh));
    As<npTSProp>(ts).OutputToData(&fresh);
    for (const char* text :
         {fresh.cFileToTimestamp, fresh.cTSPFile, fresh.cTSAServer, fresh.cSigId})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(fresh.outputType, 0);
    EXPECT_EQ(fresh.lang, 0);

    // Property names are matched regardless of case: CFILETOTIMESTAMP, cTspFile and ctsaserver all
    // reach their members.
    ASSERT_TRUE(Set(ts, "CFILETOTIMESTAMP", Text("XML:<doc/>")));
    ASSERT_TRUE(Set(ts, "cTspFile", Text("/tmp/ts.xml")));
    ASSERT_TRUE(Set(ts, "ctsaserver", Text("http://127.0.0.1:8080/tsa")));
    ASSERT_TRUE(Set(ts, "cSigId", Text("Sig2")));
    // A double outputType is cut toward zero, so 16.9 is recorded as 16.
    ASSERT_TRUE(Set(ts, "outputType", Double(16.9)));
    // 65537 keeps its low 16 bits, 65537 - 65536 = 1, as lang does in the parameter record.
    ASSERT_TRUE(Set(ts, "lang", Int(65537)));
    _QUORVEX_TS_PROP record;
    As<npTSProp>(ts).OutputToData(&record);
    EXPECT_STREQ(record.cFileToTimestamp, "XML:<doc/>");
    EXPECT_STREQ(record.cTSPFile, "/tmp/ts.xml");
    EXPECT_STREQ(record.cTSAServer, "http://127.0.0.1:8080/tsa");
    EXPECT_STREQ(record.cSigId, "Sig2");
    EXPECT_EQ(record.outputType, 16);
    EXPECT_EQ(record.lang, 1);
    As<npTSProp>(ts).OutputToData(nullptr);  // ignored
}

// ---- Result objects -------------------------------------------------------------------

_QUORVEX_RESULT ResultWith(int16_t infoCount) {
    // Value-initialised, so cXML is null, xmlLength 0 and every field not filled below is zero;
    // all certificate entries are filled, in use or not, so only infoCount decides which answer.
    _QUORVEX_RESULT r{};
    r.error = -12;
    QvexCertInfo::StringToField("The signature does not verify", r.errorMessage);
    r.infoCount = infoCount;
    for (int i = 0; i < kQvexResultEntries; ++i)
        r.certInfo[i] =
            Entry(("Signer " + std::to_string(i)).c_str(), static_cast<unsigned char>(i));
    // Only the first timestamp entry is filled; the second stays all zero for the test of an empty
    // entry.
    QvexCertInfo::StringToField("1.2.3.4", r.tsInfo[0].policy);
    QvexCertInfo::StringToField("20240506070809Z", r.tsInfo[0].creationTime);
    QvexCertInfo::StringToField("SHA1", r.tsInfo[0].digestAlg);
    QvexCertInfo::StringToField("42", r.tsInfo[0].serialNumber);
    QvexCertInfo::StringToField("n0nce", r.tsInfo[0].nonce);
    // Digest bytes 1 to 20, whose Base64 form TimestampEntriesReadAsTexts expects.
    for (int i = 0; i < 20; ++i) r.tsInfo[0].digest[i] = static_cast<unsigned char>(i + 1);
    return r;
}

TEST_F(ScriptRecordsTest, ResultKeepsTheWholeDocument) {
    // The first case is 5 + 2 + 6 = 13 bytes; the second holds NULs and is read in full because
    // xmlLength says 8; with xmlLength 0 the text ends at its first NUL, so bin\0ary gives bin.
    const struct {
        const char* what;
        string bytes;  // cXML's bytes (a NUL follows)
        int64_t length;
        string xml;
    } cases[] = {
        {"text", "<doc>\xC5\xBE</doc>", 13, "<doc>\xC5\xBE</doc>"},
        {"bytes with NULs, by xmlLength", string("<\0a\0/\0>\0", 8), 8, string("<\0a\0/\0>\0", 8)},
        {"xmlLength missing: up to the NUL", string("bin\0ary", 7), 0, "bin"},
        {"an empty document", "", 0, ""},
    };
    for (const auto& c : cases) {
        NPObject* result = Make(snpResult_NPClass);
        // A value set first shows that the load replaces it.
        ASSERT_TRUE(Set(result, "xml", Text("before")));
        // cXML needs a non-const pointer, so the bytes come from a local copy that lives through
        // LoadFromData.
        string buffer = c.bytes;
        _QUORVEX_RESULT r = ResultWith(0);
        r.cXML = buffer.data();
        r.xmlLength = c.length;
        As<npResult>(result).LoadFromData(&r);
        EXPECT_EQ(GetText(result, "xml"), c.xml) << c.what;

        // The engine's buffer taken over instead of copied reads the same.
        NPObject* taken = Make(snpResult_NPClass);
        // Five spare bytes leave room for the NUL written right after the document, so the case
        // with xmlLength 0 still finds its end inside the buffer; TakeXml gets the buffer by move.
        EngineXml xml(new char[buffer.size() + 5]);
        std::memcpy(xml.get(), buffer.data(), buffer.size());
        xml[buffer.size()] = '\0';
        As<npResult>(taken).TakeXml(std::move(xml), c.length);
        EXPECT_EQ(GetText(taken, "xml"), c.xml) << c.what << ", taken over";
        // Setting xml after TakeXml replaces the text of the taken buffer.
        ASSERT_TRUE(Set(taken, "xml", Text("after")));
        EXPECT_EQ(GetText(taken, "xml"), "after") << c.what << ", set after";
    }

    // ResultWith leaves cXML null, so this load carries no document.
    NPObject* result = Make(snpResult_NPClass);
    ASSERT_TRUE(Set(result, "xml", Text("kept")));
    _QUORVEX_RESULT r = ResultWith(0);
    As<npResult>(result).LoadFromData(&r);
    EXPECT_EQ(GetText(result, "xml"), "kept") << "no document leaves xml as it was";
    As<npResult>(result).LoadFromData(nullptr);
    EXPECT_EQ(GetText(result, "xml"), "kept");
}

TEST_F(ScriptRecordsTest, ResultAnswersForTheEntriesInUse) {
    NPObject* result = Make(snpResult_NPClass);
    // error reads 0 before any record is loaded.
    EXPECT_EQ(GetInt(result, "error"), 0) << "0 until loaded";
    _QUORVEX_RESULT r = ResultWith(2);
    As<npResult>(result).LoadFromData(&r);
    // ERROR in capitals reaches the same property.
    EXPECT_EQ(GetInt(result, "ERROR"), -12);
    EXPECT_EQ(GetText(result, "errorMessage"), "The signature does not verify");
    EXPECT_EQ(GetInt(result, "infoCount"), 2);

    NPVariant v;
    for (int i : {0, 1}) {
        // Fractional indices are cut toward zero, so 0.5 and 1.5 select entries 0 and 1.
        ASSERT_TRUE(Call(result, "getCertInfo", {Double(i + 0.5)}, v));
        NPObject* info = Keep(v);
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(GetText(info, "subject"), "Signer " + std::to_string(i));
        EXPECT_EQ(GetText(info, "status"), "1101");
        ASSERT_TRUE(Call(result, "getTSInfo", {Int(i)}, v));
        ASSERT_NE(Keep(v), nullptr) << i;
    }
    // The calls succeed but yield null for 2 (past infoCount 2 although that entry is filled), -1,
    // 5 (past the five entries) and 1e20 (beyond any int32).
    for (NPVariant index : {Int(2), Int(-1), Int(5), Double(1e20)}) {
        ASSERT_TRUE(Call(result, "getCertInfo", {index}, v));
        EXPECT_EQ(v.type, NPVariantType_Null);
        ASSERT_TRUE(Call(result, "getTSInfo", {index}, v));
        EXPECT_EQ(v.type, NPVariantType_Null);
    }
    // Wrong argument shapes make the invoke itself fail: no argument, a text, two arguments or a
    // null.
    for (auto args : {std::vector<NPVariant>{}, {Text("0")}, {Int(0), Int(1)}, {Null()}}) {
        EXPECT_FALSE(Call(result, "getCertInfo", args, v));
        EXPECT_FALSE(Call(result, "getTSInfo", args, v));
    }
}

TEST_F(ScriptRecordsTest, TimestampEntriesReadAsTexts) {
    NPObject* result = Make(snpResult_NPClass);
    _QUORVEX_RESULT r = ResultWith(2);
    As<npResult>(result).LoadFromData(&r);
    NPVariant v;
    // GETTSINFO and DigestAlg show that method and property names are matched regardless of case.
    ASSERT_TRUE(Call(result, "GETTSINFO", {Int(0)}, v));
    NPObject* ts = Keep(v);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(GetText(ts, "policy"), "1.2.3.4");
    // digest is the Base64 form of the bytes 1 to 20 set by ResultWith.
    EXPECT_EQ(GetText(ts, "digest"), "AQIDBAUGBwgJCgsMDQ4PEBESExQ=");
    EXPECT_EQ(GetText(ts, "DigestAlg"), "SHA1");
    EXPECT_EQ(GetText(ts, "creationTime"), "20240506070809Z");
    EXPECT_EQ(GetText(ts, "serialNumber"), "42");
    EXPECT_EQ(GetText(ts, "nonce"), "n0nce");

    ASSERT_TRUE(Call(result, "getTSInfo", {Int(1)}, v));
    NPObject* none = Keep(v);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetText(none, "policy"), "");
    // The unused second entry reads empty texts, yet digest still encodes its whole fixed-size
    // array.
    EXPECT_EQ(GetText(none, "digest"), "AAAAAAAAAAAAAAAAAAAAAAAAAAA=") << "20 zero bytes";
}

TEST_F(ScriptRecordsTest, ResultCountStaysWithinItsFiveEntries) {
    // infoCount is clamped into 0..5: 7 reads as 5 and -2 as 0.
    const struct {
        int16_t recorded;
        int count;
    } cases[] = {{5, 5}, {7, 5}, {-2, 0}, {0, 0}};
    for (const auto& c : cases) {
        NPObject* result = Make(snpResult_NPClass);
        _QUORVEX_RESULT r = ResultWith(c.recorded);
        As<npResult>(result).LoadFromData(&r);
        EXPECT_EQ(GetInt(result, "infoCount"), c.count) << c.recorded;
        NPVariant v;
        // Index 5 is null in every case, even when the clamped count is 5.
        ASSERT_TRUE(Call(result, "getCertInfo", {Int(5)}, v));
        EXPECT_EQ(v.type, NPVariantType_Null) << "no sixth entry";
    }
    NPObject* result = Make(snpResult_NPClass);
    _QUORVEX_RESULT r = ResultWith(5);
    As<npResult>(result).LoadFromData(&r);
    NPVariant v;
    // With five in use, index 4 is the last entry and holds Signer 4.
    ASSERT_TRUE(Call(result, "getCertInfo", {Int(4)}, v));
    NPObject* fifth = Keep(v);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(GetText(fifth, "subject"), "Signer 4");
}

TEST_F(ScriptRecordsTest, ResultIsReadOnlyWhereParametersAreWritable) {
    NPObject* result = Make(snpResult_NPClass);
    _QUORVEX_RESULT r = ResultWith(1);
    As<npResult>(result).LoadFromData(&r);
    // infoCount refuses writes and keeps its loaded value 1.
    EXPECT_FALSE(Set(result, "infoCount", Int(0)));
    EXPECT_EQ(GetInt(result, "infoCount"), 1);
    // Parameter-only properties are unknown to a result: hasProperty says no and setProperty
    // fails.
    for (const char* name : {"outputType", "lang", "cFileNames", "hmacPassword"}) {
        EXPECT_FALSE(result->_class->hasProperty(result, fake::Name(name))) << name;
        EXPECT_FALSE(Set(result, name, Int(1))) << name;
    }
    EXPECT_FALSE(result->_class->hasMethod(result, fake::Name("setCertInfo")));
    NPVariant v;
    // Invoking the unknown method fails; the certificate object passed in is still released by the
    // fixture.
    EXPECT_FALSE(Call(result, "setCertInfo", {Int(0), Object(CertInfo(Entry("X", 1)))}, v));

    // Its own values belong to the page once it has them.
    EXPECT_TRUE(Set(result, "xml", Text("<changed/>")));
    // Error in mixed case reaches error.
    EXPECT_TRUE(Set(result, "Error", Int(1)));
    EXPECT_TRUE(Set(result, "errorMessage", Int(3)));
    EXPECT_EQ(GetText(result, "xml"), "<changed/>");
    EXPECT_EQ(GetInt(result, "error"), 1);
    // A non-text value written to errorMessage reads back as an empty string, not as the number 3.
    EXPECT_EQ(GetText(result, "errorMessage"), "");
}

// ---- Certificate information ----------------------------------------------------------

TEST_F(ScriptRecordsTest, CertInfoHoldsTwoCertificatesAndShowsTheCurrentOne) {
    NPObject* info = Make(snpCertInfo_NPClass);
    npCertInfo& certs = As<npCertInfo>(info);
    // A null certificate is skipped and the count stays 0.
    certs.AddCert(nullptr);
    EXPECT_EQ(GetInt(info, "infoCount"), 0);
    const _QUORVEX_CERT_INFO jane = Entry("Jane", 0xAB), joe = Entry("Joe", 0x01),
                             third = Entry("Third", 0x02);
    certs.AddCert(&jane);
    certs.AddCert(&joe);
    EXPECT_EQ(GetText(info, "subject"), "Joe") << "the one added last is current";
    certs.AddCert(&third);
    EXPECT_EQ(GetInt(info, "infoCount"), 2);
    EXPECT_EQ(GetText(info, "subject"), "Joe") << "a third is ignored";

    NPVariant v;
    // The method name in capitals is accepted and 0.9 is cut to index 0, making Jane current.
    ASSERT_TRUE(Call(info, "LOADCERT", {Double(0.9)}, v));
    EXPECT_EQ(GetText(info, "subject"), "Jane");
    // certHash is the 20 hash bytes as two lowercase hex digits each, separated by single spaces:
    // 20 x 2 + 19 = 59 characters.
    EXPECT_EQ(GetText(info, "certHash"),
              "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab");
    EXPECT_EQ(GetText(info, "certHash").size(), 59u);
    // certHashB64 is the Base64 form of the same 20 bytes.
    EXPECT_EQ(GetText(info, "certHashB64"), "q6urq6urq6urq6urq6urq6urq6s=");
    EXPECT_EQ(GetInt(info, "error"), 1);
    // Out-of-range indices succeed as calls but leave Jane current.
    for (NPVariant index : {Int(2), Int(-1)}) {
        ASSERT_TRUE(Call(info, "loadCert", {index}, v));
        EXPECT_EQ(GetText(info, "subject"), "Jane");
    }

    _QUORVEX_CERT_INFO out;
    // The 0x5A fill means that matching whole fields, trailing bytes included, shows OutputCert
    // copied each field in full.
    memset(&out, 0x5A, sizeof(out));
    certs.OutputCert(&out);
    EXPECT_EQ(memcmp(out.certHash, jane.certHash, sizeof(out.certHash)), 0);
    EXPECT_EQ(memcmp(out.subject, jane.subject, sizeof(out.subject)), 0) << "zero-filled too";
    EXPECT_EQ(memcmp(out.issuer, jane.issuer, sizeof(out.issuer)), 0);
    EXPECT_EQ(memcmp(out.serialNumber, jane.serialNumber, sizeof(out.serialNumber)), 0);
    EXPECT_EQ(memcmp(out.subjectDN, jane.subjectDN, sizeof(out.subjectDN)), 0);
    EXPECT_EQ(memcmp(out.status, jane.status, sizeof(out.status)), 0);
    EXPECT_EQ(out.error, jane.error);
    certs.OutputCert(nullptr);  // ignored
}

}  // namespace
