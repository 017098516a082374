#pragma once

#include <xercesc/util/XercesDefs.hpp>

// Names of XAdES v1.1.1 (ETSI TS 101 903 v1.1.1).
namespace XAdES {

// The namespace of the qualifying properties, in both text forms.
constexpr char kNamespaceUri[] = "http://uri.etsi.org/01903/v1.1.1#";
constexpr XMLCh kNamespace[] = u"http://uri.etsi.org/01903/v1.1.1#";

// The Type of a reference to SignedProperties.
constexpr char kSignedPropertiesTypeUri[] = "http://uri.etsi.org/01903/v1.1.1#SignedProperties";

// The prefix qualifying properties are written with.
constexpr char kPrefix[] = "xds";

}  // namespace XAdES
