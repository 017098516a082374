#include "xades/Signature.h"

#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Iterator.h"
#include "xades/XAdESConstants.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;

namespace XAdES {

Signature::Signature(Env& env, DOMElement* element) : env_(env), element_(element) {
    // Always taken, also when empty: a prefix left from the previous signature would
    // name the wrong namespace declaration for this one.
    const XMLCh* prefix = element_ == nullptr ? nullptr : element_->getPrefix();
    env_.SetDSigPrefix(prefix == nullptr || *prefix == 0 ? std::string() : XmlToUtf8(prefix) + ":");
}

Signature::~Signature() = default;

void Signature::LocateSignatureValue() {
    ChildIterator values(element_, DSIGConstants::s_unicodeStrURIDSIG, u"SignatureValue");
    DOMElement* value = values.Iterate();
    if (value == nullptr) throw Exception(Exception::kNoSignatureValue);
    if (values.Iterate() != nullptr) throw Exception(Exception::kSeveralSignatureValues);
    env_.SetSignatureValue(value);
}

void Signature::LocateQProperties() {
    qualifyingProperties_ = nullptr;
    signatureId_ = element_ == nullptr ? std::string() : XmlToUtf8(element_->getAttribute(u"Id"));

    DOMElement* first = nullptr;
    int count = 0;
    ChildIterator objects(element_, DSIGConstants::s_unicodeStrURIDSIG, u"Object");
    for (DOMElement* object = objects.Iterate(); object != nullptr; object = objects.Iterate()) {
        ChildIterator properties(object, kNamespace, u"QualifyingProperties");
        DOMElement* found = properties.EnforceFirst();
        if (found == nullptr || properties.Iterate() != nullptr) continue;
        const std::string target = XmlToUtf8(found->getAttribute(u"Target"));
        if (target.empty() || target.substr(1) != signatureId_) {
            throw Exception(Exception::kInvalidStructure, kInvalidStructureMessage);
        }
        if (count++ == 0) first = found;
    }
    if (count > 1) throw Exception(Exception::kInvalidStructure, kInvalidStructureMessage);
    if (first == nullptr) throw Exception(Exception::kNotXAdES);
    qualifyingProperties_ = first;
}

void Signature::LoadStructure() {
    if (env_.GetDocument() == nullptr) throw Exception(Exception::kInternal, "Signature::Verify");
    LocateSignatureValue();
    LocateQProperties();
    qualifyingProps_ = std::make_unique<QualifyingProps>(env_, qualifyingProperties_);
    qualifyingProps_->Load(false);
}

}  // namespace XAdES
