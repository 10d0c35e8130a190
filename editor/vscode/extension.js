// Starts qovals for the bot's scripts and hands it the editor's Pascal documents.
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration('qova').get('serverPath') || 'qovals';
  const server = { command, args: ['--stdio'], transport: TransportKind.stdio };
  client = new LanguageClient('qovals', 'qova scripts', server, {
    documentSelector: [{ scheme: 'file', language: 'qova-pascal' }, { scheme: 'untitled', language: 'qova-pascal' }],
  });
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
