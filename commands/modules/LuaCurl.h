// `curl`: HTTP requests for game scripts, our own small module over libcurl.
//
//   local c = curl.new()
//   c:setopt(curl.OPT_URL, "http://127.0.0.1:8080/score")
//   c:setopt(curl.OPT_POSTFIELDS, "name=hero&points=3")   -- a POST
//   local body, message = c:perform()    -- the body, or nil and the reason
//   local code = c:getinfo(curl.INFO_RESPONSE_CODE)
//   c:close()
//
// setopt answers true, or nil and libcurl's message; OPT_HTTPHEADER takes a
// list of header lines, OPT_WRITEFUNCTION a function that gets each piece
// of the body (perform then answers true; a false result or an error of the
// function stops the transfer, perform answers nil and the reason). Only
// http and https are spoken; the body perform collects is cut off at
// 64 MiB (nil and a message). A handle in the middle of perform refuses
// setopt, perform and close ("curl handle is busy"); `__gc` closes it.
//
// Main thread only (the transfer blocks the calling script).
#pragma once

struct lua_State;

// Sets the global `curl` (the library table with `new` and the constants).
int OpenLuaCurl(lua_State* L);
