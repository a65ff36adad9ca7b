' Reads a card through the reader object Norvane.CardReader and prints the card number, or why
' there is none. Start here: the reader object needs no event handler, so this works in every
' script host. Run it with the cscript of the control's architecture (the reader object and the
' control of that architecture must be installed; both MSIs install both):
'     C:\Windows\SysWOW64\cscript.exe read-card-reader.vbs     (x86; on 32-bit Windows, System32)
'     C:\Windows\System32\cscript.exe read-card-reader.vbs     (x64)
' Exit status: 0 a good read, 1 a failed read, 2 the read could not be made at all.
' The Japanese texts are explained in messages.md; a console on another code page shows them
' garbled (WScript.Echo writes in the console's code page): "chcp 932" first, or run it with
' wscript.exe, which shows each line in a message box.
Option Explicit

Dim reader, good
On Error Resume Next
Set reader = CreateObject("Norvane.CardReader")
If Err.Number <> 0 Then
    ' error 429 (800A01AD): NorvaneCardReader.dll of this cscript's architecture is not registered
    WScript.Echo "Norvane.CardReader cannot be created: " & Err.Description & " (error " & Err.Number & ")"
    WScript.Echo "Install the x86 build for SysWOW64\cscript.exe, the x64 build for System32\cscript.exe"
    WScript.Quit 2
End If
good = reader.Read("EDY")
If Err.Number <> 0 Then
    ' The control's own fault, e.g. 0x8000FFFF when no usable reader library is installed
    ' (run tavrix-host diagnose of the same architecture)
    WScript.Echo "Read failed: " & Err.Description & " (0x" & Hex(Err.Number) & ")"
    WScript.Quit 2
End If
On Error GoTo 0
If good Then
    WScript.Echo "Card " & reader.CardID
    WScript.Quit 0
End If
WScript.Echo "Not read: ErrorCode " & reader.ErrorCode & ", " & reader.Message
WScript.Quit 1
