#pragma once

#include <xercesc/dom/DOMNode.hpp>
#include <xsec/dsig/DSIGTransform.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>

// What our transforms need of the library's transform objects when they take a reference's
// list over: the members the library keeps protected (named through a derived class), and
// emptying the list, which cannot exchange an item in place. Never made (DSIGTransform is
// abstract): it only names the members.
class TransformParts : public DSIGTransform {
public:
    static const XSECEnv* Env(DSIGTransform* transform) {
        const XSECEnv* DSIGTransform::*env = &TransformParts::mp_env;
        return transform->*env;
    }
    static xercesc::DOMNode* Node(DSIGTransform* transform) {
        xercesc::DOMNode* DSIGTransform::*node = &TransformParts::mp_txfmNode;
        return transform->*node;
    }
    static void Clear(DSIGTransformList* list) {
        while (list->getSize() > 0) list->removeTransform(list->getSize() - 1);
    }
};
