/*
 * Loads the unsigned properties down to the first signature timestamp, checking presence, position
 * and uniqueness at each level.
 */
#include "xades/QualifyingProps.h"

#include <xercesc/dom/DOM.hpp>

#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Iterator.h"
#include "xades/XAdESConstants.h"

using xercesc::DOMElement;

namespace XAdES {

QualifyingProps::QualifyingProps(Env& env, DOMElement* element) : env_(env), element_(element) {}

QualifyingProps::~QualifyingProps() = default;

void QualifyingProps::Load(bool /*createMissing*/) {
    // Cleared first, so after a failed Load only the levels found before the fault are set.
    unsignedProperties_ = nullptr;
    unsignedSignatureProperties_ = nullptr;
    firstSignatureTimeStamp_ = nullptr;

    ChildIterator unsignedProperties(element_, kNamespace, u"UnsignedProperties");
    unsignedProperties_ = unsignedProperties.Iterate();
    if (unsignedProperties_ == nullptr) throw Exception(Exception::kNoUnsignedProperties);
    // A second Iterate, starting after the first match, finds a duplicate anywhere later among the
    // children.
    if (unsignedProperties.Iterate() != nullptr) {
        throw Exception(Exception::kSeveralUnsignedProperties);
    }

    ChildIterator signatureProperties(unsignedProperties_, kNamespace,
                                      u"UnsignedSignatureProperties");
    unsignedSignatureProperties_ = signatureProperties.EnforceFirst();
    if (unsignedSignatureProperties_ == nullptr) {
        throw Exception(Exception::kNoUnsignedSignatureProperties);
    }
    if (signatureProperties.Iterate() != nullptr) {
        throw Exception(Exception::kSeveralUnsignedSignatureProperties);
    }

    ChildIterator timeStamps(unsignedSignatureProperties_, kNamespace, u"SignatureTimeStamp");
    // Only position is checked here: further SignatureTimeStamp elements after the first are not
    // an error.
    firstSignatureTimeStamp_ = timeStamps.EnforceFirst();
    if (firstSignatureTimeStamp_ == nullptr) throw Exception(Exception::kNoSignatureTimeStamp);

    // Replaces any timestamp from an earlier Load; exceptions from its Load pass through to the
    // caller.
    signatureTimeStamp_ = std::make_unique<SignatureTimeStamp>(env_, firstSignatureTimeStamp_);
    signatureTimeStamp_->Load();
}

}  // namespace XAdES
