#pragma once

// How the module presents itself to the browser and in its log.

// The MIME type, its file suffix and description, as Linux hosts read them.
inline constexpr char kMimeDescription[] =
    "application/quorvex11:xmldsig:Norventa Quorvex\u00AE XML plugin for Firefox";
inline constexpr char kPluginName[] = "Norventa Quorvex\u00AE XML plugin";
inline constexpr char kPluginDescription[] =
    "XML Digital Signatures, Encryption and Timestamping plugin";

inline constexpr char kProductName[] = "Quorvex XML";
inline constexpr char kProductVersion[] = "1.2.27";

// NPAPI minor version the plug-in table is filled for (0.25).
inline constexpr unsigned kPluginTableVersion = 25;
