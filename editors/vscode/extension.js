// Starts `tamblewick lsp` for the TOML files of the workspace: everything
// else (diagnostics, proof, lenses, navigation, completion) is the server's.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate() {
  const command = vscode.workspace.getConfiguration("tamblewick").get("path", "tamblewick");
  client = new LanguageClient(
    "tamblewick",
    "Tamblewick",
    { command, args: ["lsp"] },
    { documentSelector: [{ scheme: "file", language: "toml" }] },
  );
  return client.start();
}

function deactivate() {
  return client?.stop();
}

module.exports = { activate, deactivate };
