#include "xades/SignatureTimeStamp.h"

#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Iterator.h"
#include "xades/XAdESConstants.h"

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace XAdES {

SignatureTimeStamp::SignatureTimeStamp(Env& env, DOMElement* element)
    : env_(env), element_(element) {}

void SignatureTimeStamp::Load() {
    if (element_ == nullptr || env_.GetDocument() == nullptr ||
        env_.GetSignatureValue() == nullptr) {
        throw Exception(Exception::kInternal, "SignatureTimeStamp::Load");
    }
    hashDataInfo_ = nullptr;
    xmlTimeStamp_ = nullptr;
    timeStampSignature_ = nullptr;

    ChildIterator hashDataInfos(element_, kNamespace, u"HashDataInfo");
    DOMElement* hashDataInfo = hashDataInfos.EnforceFirst();
    if (hashDataInfo == nullptr) throw Exception(Exception::kNoHashDataInfo);
    if (hashDataInfos.Iterate() != nullptr) throw Exception(Exception::kSeveralHashDataInfo);

    SiblingIterator timeStamps(hashDataInfo, kNamespace, u"XMLTimeStamp");
    DOMElement* xmlTimeStamp = timeStamps.EnforceFirst();
    if (xmlTimeStamp == nullptr) throw Exception(Exception::kNoXMLTimeStamp);
    if (timeStamps.Iterate() != nullptr) throw Exception(Exception::kSeveralXMLTimeStamps);

    hashDataInfo_ = hashDataInfo;
    xmlTimeStamp_ = xmlTimeStamp;
}

void SignatureTimeStamp::LocateTimeStampSig() {
    if (element_ == nullptr || xmlTimeStamp_ == nullptr) return;
    ChildIterator signatures(xmlTimeStamp_, DSIGConstants::s_unicodeStrURIDSIG, u"Signature");
    DOMElement* signature = signatures.EnforceFirst();
    if (signature == nullptr) throw Exception(Exception::kInvalidStructure);
    timeStampSignature_ = signature;
    env_.AddCheckedSignature(signature);
}

}  // namespace XAdES
