#pragma once
// The Base64 transform of a reference whose URI selects an element ("#Id"). The library
// takes the text out of the node set with an XPath over a Xalan copy of the whole document
// for every such reference; this transform reads the selected element's text content
// directly (the string value a node set hands to the Base64 transform), then decodes it as
// the library's own transform does. One thread at a time.
#include <memory>
#include <xsec/dsig/DSIGTransformBase64.hpp>

class DSIGReference;
class XSECEnv;

class Base64TextTransform : public DSIGTransformBase64 {
public:
    // `env` (borrowed; must outlive the transform) and the Transform element `node`.
    Base64TextTransform(const XSECEnv* env, xercesc::DOMNode* node);
    ~Base64TextTransform() override = default;
    Base64TextTransform(const Base64TextTransform&) = delete;
    Base64TextTransform& operator=(const Base64TextTransform&) = delete;

    void appendTransformer(TXFMChain* input) override;

    // Appends a Base64 transform to `reference`, the last reference made in the Signature
    // element `signature`, whose text extraction needs no XPath. `env` (over the
    // signature's document) must outlive the reference.
    static void AppendTo(DSIGReference* reference, const XSECEnv* env,
                         xercesc::DOMElement* signature);
};
