// The bot's own Russian texts, as the code page 1251 bytes that reach the log.
//
// They are written here in UTF-8 for the reader and converted once; the log, like every other text
// inside the bot, is CP1251.
#pragma once

#include <string>

namespace qova::texts {

const std::string& WhileRunningScript();  // "При выполнении скрипта "
const std::string& CompileFailed();  // "возникала Ошибка: " (no space before it: kept as users know it)
const std::string& NoModule();  // " возникла ошибка: Не возможно получить данные"
const std::string& ModuleNotLoadable();  // " возникла ошибка: Не возможно загрузить данные"
const std::string& RuntimeError();     // "возникала ошибка [Runtime Error] : "
const std::string& RunTime();          // "Время выполнения скрипта "
const std::string& SqlErrorHead();     // "******ОШИБКА******"
const std::string& GetSqlErrorHead();  // "******ОШИБКА get запроса******"
const std::string& SqlErrorTail();     // "******************"
const std::string& QueryFailed();      // "ОШИБКА запроса!"
const std::string& ZeroByteInStatement();  // "Запрос содержит нулевой байт и не выполнен"
const std::string&
TransactionRolledBack();  // "Скрипт оставил транзакцию открытой; она отменена (ROLLBACK): "

// A run that spent its time budget: "Скрипт " + name + " остановлен: превышен лимит времени выполнения, " +
// seconds + " сек".
const std::string& ScriptWord();
const std::string& TimeBudgetSpent();
const std::string& Seconds();
// A run ended because the bot is closing: "Скрипт " + name + " остановлен: бот закрывается".
const std::string& StoppedOnRequest();

}  // namespace qova::texts
