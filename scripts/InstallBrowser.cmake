# Run by `cmake --install` after the files are in place: the native messaging manifests for
# Chromium (also Google Chrome) and Firefox, naming the installed quorvex-native, and the
# NPAPI module in the Mozilla plug-in folder (a link to the installed one, which finds its
# texts beside it). Scope from $QUORVEX_INSTALL_SCOPE: "user" (default: the manifests and
# the plug-in under $HOME) or "system" (/etc and /usr/lib, for every user).
set(scope "$ENV{QUORVEX_INSTALL_SCOPE}")
if(NOT scope)
  set(scope user)
endif()
set(lib "${CMAKE_INSTALL_PREFIX}/lib/quorvex")
set(host_name quorvex.native)
set(chromium_id lmiodkiiaagnhbhbgeiaggcbmgfibodm)
set(firefox_id quorvex@quorvex.eu)

if(scope STREQUAL "user")
  set(home "$ENV{HOME}")
  set(chromium_dirs "${home}/.config/chromium/NativeMessagingHosts"
                    "${home}/.config/google-chrome/NativeMessagingHosts")
  set(firefox_dir "${home}/.mozilla/native-messaging-hosts")
  set(plugin_dir "${home}/.mozilla/plugins")
elseif(scope STREQUAL "system")
  set(chromium_dirs "/etc/chromium/native-messaging-hosts" "/etc/opt/chrome/native-messaging-hosts")
  set(firefox_dir "/usr/lib/mozilla/native-messaging-hosts")
  set(plugin_dir "/usr/lib/mozilla/plugins")
else()
  message(FATAL_ERROR "QUORVEX_INSTALL_SCOPE must be user or system, not ${scope}")
endif()

set(description "Quorvex XML signatures, encryption and timestamps")
foreach(dir IN LISTS chromium_dirs)
  file(WRITE "$ENV{DESTDIR}${dir}/${host_name}.json"
"{
  \"name\": \"${host_name}\",
  \"description\": \"${description}\",
  \"path\": \"${lib}/quorvex-native\",
  \"type\": \"stdio\",
  \"allowed_origins\": [\"chrome-extension://${chromium_id}/\"]
}
")
  message(STATUS "Installing: $ENV{DESTDIR}${dir}/${host_name}.json")
endforeach()
file(WRITE "$ENV{DESTDIR}${firefox_dir}/${host_name}.json"
"{
  \"name\": \"${host_name}\",
  \"description\": \"${description}\",
  \"path\": \"${lib}/quorvex-native\",
  \"type\": \"stdio\",
  \"allowed_extensions\": [\"${firefox_id}\"]
}
")
message(STATUS "Installing: $ENV{DESTDIR}${firefox_dir}/${host_name}.json")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${plugin_dir}")
file(CREATE_LINK "${lib}/npquorvex.so" "$ENV{DESTDIR}${plugin_dir}/npquorvex.so" SYMBOLIC)
message(STATUS "Installing: $ENV{DESTDIR}${plugin_dir}/npquorvex.so -> ${lib}/npquorvex.so")
