#pragma once
// The built-in Russian texts, stored before anything can look a message up.

// Fills TextMessages() with the 38 built-in texts in their fixed order, then the launcher's own.
void LoadDefaultMessages();
