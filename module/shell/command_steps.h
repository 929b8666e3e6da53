// The handlers of the four steps of a command. Each reports only through the host result.
#pragma once

struct PluginGlobals;

void DoPrepare(PluginGlobals& globals);
void DoStart(PluginGlobals& globals);
void DoContinue(PluginGlobals& globals);
void DoFinish(PluginGlobals& globals);
